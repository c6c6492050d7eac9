/*
 * Exercises what becomes of a library that is damaged, missing, sound or locked when the program
 * checks and restores it. A test lays out a library and snapshots in a throwaway folder, then
 * calls verify_or_restore, which looks at the library first, or restore_latest_valid_snapshot,
 * which goes straight to replacing it. The outcome is read from three places: the rows now in the
 * library, the files kept aside, and the warnings captured on the way. Where a test has to show
 * which snapshot was chosen, the candidates hold different numbers of rows. Warnings add up over a
 * whole test, so looped cases compare with a count taken beforehand.
 */
#include "backup/restore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <thread>

#include "backup/metadata.h"
#include "backup/prune.h"
#include "backup/snapshot.h"
#include "backup/verify.h"
#include "base/diag.h"
#include "child_process.h"
#include "library_fixture.h"

namespace qv::backup {
namespace {

using testing::Db;
using testing::TempFolder;

// The fixture gives each test its own data folder and starts with no library: a test that needs
// one writes config.db_path itself.
class RestoreTest : public ::testing::Test {
  protected:
    // Only the snapshots' folder is made here. Tests that want it absent or replaced by a file can
    // remove it with a plain remove as long as they have added no snapshot, since that call
    // refuses a folder with entries.
    void SetUp() override { std::filesystem::create_directory(config.backup_dir); }

    // A sound snapshot holding `rows` prompts, with a sidecar made the way snapshots get theirs.
    std::filesystem::path add_snapshot(const std::string& stem, int rows, bool sidecar = true) {
        const auto path = config.backup_dir / (stem + ".sqlite");
        testing::make_library(path, {.rows = rows, .wal = false});
        // Without a sidecar the snapshot is still a valid candidate; pass false to test that, or
        // to write a special sidecar afterwards.
        if (sidecar) write_sidecar_for(path);
        return path;
    }
    void write_sidecar_for(const std::filesystem::path& snapshot) {
        // The library need not exist yet: several tests add their snapshots first. The sidecar
        // describes the snapshot's bytes as they are now, so any change to the file meant to match
        // must come before this call. A failed ASSERT leaves only this helper, and the calling
        // test goes on.
        const auto m = build_snapshot_metadata(config.db_path, snapshot);
        ASSERT_TRUE(m);
        testing::write_bytes(sidecar_path(snapshot), sidecar_text(*m));
    }
    // Returns everything captured since the fixture was built, not just the news since the last
    // call. It also checks target and level of each event, so a test that calls it fails on an
    // event of another kind even if the text is right.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& e : events.events()) {
            EXPECT_EQ(e.target, "backup");
            EXPECT_EQ(e.level, diag::Level::Warn);
            out.push_back(e.message);
        }
        return out;
    }
    // Keeps the order names_in gives, which tests that index the result depend on.
    std::vector<std::string> damaged_names() const {
        std::vector<std::string> out;
        for (const auto& name : testing::names_in(dir.path())) {
            if (name.ends_with(".damaged")) out.push_back(name);
        }
        return out;
    }

    // Must stay declared before `config`, whose initializer builds its paths from it; members are
    // initialized in the order of declaration.
    TempFolder dir;
    BackupConfig config{dir / "prompts.db", dir / "backups"};
    diag::CapturingReceiver events;
};

// A snapshots' folder that does not exist counts as having no backup, with the same error as
// finding none valid, and not as a failure to list it. The library must survive the failed attempt
// byte for byte.
TEST_F(RestoreTest, NothingToRestoreFromFails) {
    testing::write_bytes(config.db_path, "garbage that is no database at all............");
    std::filesystem::remove(config.backup_dir);
    // This direct call gives the error but no warning: the single message expected further down
    // comes from verify_or_restore, which reports the damage before it tries to restore.
    EXPECT_EQ(restore_latest_valid_snapshot(config),
              std::unexpected(BackupError::own("no valid backup found")));
    const auto result = verify_or_restore(config);
    EXPECT_EQ(result, std::unexpected(BackupError::own("no valid backup found")));
    EXPECT_EQ(
        messages(),
        (std::vector<std::string>{"database corrupt: file is not a database; attempting restore"}));
    EXPECT_EQ(testing::read_bytes(config.db_path),
              "garbage that is no database at all............");
    EXPECT_TRUE(damaged_names().empty());
}

TEST_F(RestoreTest, EveryKindOfDamageIsRestoredFromTheNewestSnapshot) {
    struct Case {
        const char* name;
        void (*damage)(const std::filesystem::path&);
        const char* finding;  // prefix of the check's display form
    };
    // The four cases fail at different depths of the check. Garbage has no SQLite header; half a
    // file has a header that promises more pages than there are; overwriting 8192 bytes from
    // offset 4096 leaves the header whole, so only the integrity check notices; dropping the table
    // leaves a sound database that is still not a library.
    const Case cases[] = {
        {"garbage", [](const auto& p) { testing::write_bytes(p, std::string(10000, 'g')); },
         "file is not a database"},
        {"truncated",
         [](const auto& p) { std::filesystem::resize_file(p, std::filesystem::file_size(p) / 2); },
         "database disk image is malformed"},
        {"overwritten pages", [](const auto& p) { testing::overwrite(p, 4096, 2 * 4096); },
         "integrity check failed: "},
        {"wrong schema", [](const auto& p) { Db(p).exec("DROP TABLE prompts"); },
         "prompts table missing"},
    };
    // Three rows here against four in the newer one, so a restore from the wrong snapshot shows in
    // the rows.
    add_snapshot("prompts_20250101_000000", 3);
    const auto newest = add_snapshot("prompts_20250102_000000", 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(config.db_path);
        testing::make_library(config.db_path, {.rows = 200, .content_bytes = 500, .wal = false});
        c.damage(config.db_path);
        // Taken after the damage, as the kept file must equal what the restore found, not the
        // library as first made.
        const auto damaged = testing::read_bytes(config.db_path);
        // Clears what the previous round kept aside; otherwise the second round would find two
        // names where exactly one is expected.
        for (const auto& name : damaged_names()) std::filesystem::remove(dir / name);
        const auto events_before = messages().size();

        ASSERT_TRUE(verify_or_restore(config));
        EXPECT_EQ(testing::rows_of(config.db_path), testing::rows_of(newest));
        const auto aside = damaged_names();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(testing::read_bytes(dir / aside[0]), damaged);
        const auto got = messages();
        // One new event means the finding alone: a snapshot passed over would have added a second.
        ASSERT_EQ(got.size(), events_before + 1);
        EXPECT_TRUE(got.back().starts_with(std::string("database corrupt: ") + c.finding))
            << got.back();
        EXPECT_TRUE(got.back().ends_with("; attempting restore"));
    }
}

// Takes the whole route with nothing made by hand: create_snapshot writes both snapshot and
// sidecar from a WAL library, and the restore must then accept that pair.
TEST_F(RestoreTest, SnapshotOfALiveWalDatabaseIsAcceptedAtRestore) {
    testing::make_library(config.db_path, {.rows = 12, .wal = true});
    const auto snapshot = create_snapshot(config);
    ASSERT_TRUE(snapshot) << snapshot.error().debug();
    // Read now, because the library is about to be overwritten. This opens the snapshot after its
    // sidecar was written; were the file's bytes changed by that, the digest would no longer match
    // and the restore would skip it.
    const auto taken = testing::rows_of(*snapshot);
    testing::write_bytes(config.db_path, std::string(4096, 'g'));

    ASSERT_TRUE(verify_or_restore(config));
    EXPECT_EQ(messages().size(), 1u);  // "database corrupt: ...", no candidate skipped
    EXPECT_EQ(testing::rows_of(config.db_path), taken);
    EXPECT_EQ(testing::count_prompts(config.db_path), 12);
}

// Each round puts one candidate in front of a sound older one. If it is accepted the library gets
// its 9 rows, and if it is rejected the restore must name it in a warning and fall back to the 3
// rows of the older.
TEST_F(RestoreTest, RejectedCandidatesAreSkippedNewestFirst) {
    struct Case {
        const char* name;
        std::string sidecar;  // "" keeps the one written for the file, "-" writes none
        bool garbage_file;
        bool accepted;
        std::string warning;  // after "skipping invalid backup {path}: "; "" for any text
    };
    const std::string upper = "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789";
    // A missing sidecar is accepted, but one that is present has to parse and match. 1e400 is
    // well-formed JSON yet beyond the largest double, about 1.8e308, so it must be refused when
    // parsed. The all-zero digest comes with a wrong size as well, and the digest is what the
    // warning names.
    const Case cases[] = {
        {"no sidecar", "-", false, true, ""},
        {"matching sidecar", "", false, true, ""},
        {"sidecar without a key",
         R"({"app_version":"0.1.0","schema_version":2,"created_at":"t",)"
         R"("size":1})",
         false, false, "missing field `sha256`"},
        {"sidecar not JSON", "nonsense", false, false, ""},
        {"size past a double's range",
         R"({"app_version":"0.1.0","schema_version":2,"created_at":"t","size":1e400,)"
         R"("sha256":"ab"})",
         false, false, ""},
        {"different digest",
         R"({"app_version":"0.1.0","schema_version":2,"created_at":"t","size":1,"sha256":")" +
             std::string(64, '0') + "\"}",
         false, false, "checksum mismatch"},
        {"upper-case digest", "upper", false, false, "checksum mismatch"},
        {"damaged file", "", true, false, "file is not a database"},
    };
    const auto older = add_snapshot("prompts_20250101_000000", 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Added without a sidecar, since the branches below decide which one it gets, if any.
        const auto newest = add_snapshot("prompts_20250102_000000", 9, false);
        // Must come before the sidecar is written: the digest then matches the garbage, and the
        // rejection can only come from the check of the database itself.
        if (c.garbage_file) testing::write_bytes(newest, std::string(8192, 'g'));
        // "upper" is a marker like "-", not text to be written: the true digest is put in
        // capitals. It names the same bytes, but the comparison is of exact text, so it counts as
        // a mismatch.
        if (c.sidecar == "upper") {
            write_sidecar_for(newest);
            auto m = parse_sidecar(testing::read_bytes(sidecar_path(newest)));
            for (auto& ch : m->sha256) ch = static_cast<char>(std::toupper(ch));
            testing::write_bytes(sidecar_path(newest), sidecar_text(*m));
        } else if (c.sidecar.empty()) {
            write_sidecar_for(newest);
        } else if (c.sidecar != "-") {
            testing::write_bytes(sidecar_path(newest), c.sidecar);
        }
        testing::write_bytes(config.db_path, "");  // empty: no prompts table
        const auto events_before = messages().size();

        ASSERT_TRUE(verify_or_restore(config));
        const bool accepted = c.accepted;
        EXPECT_EQ(testing::rows_of(config.db_path), testing::rows_of(accepted ? newest : older));
        const auto got = messages();
        // The damage accounts for one event in both outcomes; a rejected candidate adds the
        // second, which is therefore the last.
        ASSERT_EQ(got.size(), events_before + (accepted ? 1 : 2));
        if (!accepted) {
            const std::string prefix = "skipping invalid backup " + newest.string() + ": ";
            EXPECT_TRUE(got.back().starts_with(prefix)) << got.back();
            if (!c.warning.empty()) {
                EXPECT_EQ(got.back(), prefix + c.warning);
            }
        }
        // Both go, so that the next round starts with the older snapshot alone and cannot pair its
        // file with this round's sidecar. Removing a sidecar that was never written is no error.
        std::filesystem::remove(newest);
        std::filesystem::remove(sidecar_path(newest));
    }
}

// Calls the restore directly, so no check opens the library beforehand and the planted log and
// index can be plain text. A log left beside the new file could be taken by SQLite as belonging to
// it.
TEST_F(RestoreTest, DamagedSetIsKeptAsideAndTheLogRemovedBeforeTheCopy) {
    const auto snapshot = add_snapshot("prompts_20250101_000000", 3);
    testing::write_bytes(config.db_path, std::string(4096, 'd'));
    testing::write_bytes(testing::with_wal(config.db_path), "old log");
    testing::write_bytes(testing::with_suffix(config.db_path, "-shm"), "old index");

    ASSERT_TRUE(restore_latest_valid_snapshot(config));
    EXPECT_EQ(testing::rows_of(config.db_path), testing::rows_of(snapshot));
    EXPECT_FALSE(std::filesystem::exists(testing::with_wal(config.db_path)));
    EXPECT_FALSE(std::filesystem::exists(testing::with_suffix(config.db_path, "-shm")));
    EXPECT_TRUE(verify_database(config.db_path));

    // The indexes below rely on the names being sorted: '-' comes before '.' in ASCII, so the
    // index and the log precede the library.
    const auto aside = damaged_names();
    ASSERT_EQ(aside.size(), 3u);
    // prompts.db-shm.STAMP.damaged, prompts.db-wal.STAMP.damaged, prompts.db.STAMP.damaged
    EXPECT_EQ(testing::read_bytes(dir / aside[0]), "old index");
    EXPECT_EQ(testing::read_bytes(dir / aside[1]), "old log");
    EXPECT_EQ(testing::read_bytes(dir / aside[2]), std::string(4096, 'd'));
    // The stamp has 15 characters, eight for the day, an underscore and six for the time, as in
    // 20250101_000000. All three names must carry the same one, which is how a kept set can be put
    // together again.
    const std::string stamp = aside[2].substr(std::string("prompts.db.").size(), 15);
    EXPECT_EQ(aside[0], "prompts.db-shm." + stamp + ".damaged");
    EXPECT_EQ(aside[1], "prompts.db-wal." + stamp + ".damaged");
    EXPECT_EQ(aside[2], "prompts.db." + stamp + ".damaged");
    // Five entries are the snapshots' folder, the restored library and the three kept files.
    EXPECT_EQ(testing::names_in(dir.path()).size(), 5u);  // nothing temporary left

    // Damaged again, with only a log this time; earlier kept files are not overwritten.
    testing::write_bytes(config.db_path, std::string(4096, 'e'));
    testing::write_bytes(testing::with_wal(config.db_path), "newer log");
    ASSERT_TRUE(restore_latest_valid_snapshot(config));
    // Three from the first restore and two from this one, as there was no index. Both restores can
    // fall within the same second, so the names must stay apart even then.
    EXPECT_EQ(damaged_names().size(), 5u);
    EXPECT_FALSE(std::filesystem::exists(testing::with_wal(config.db_path)));
    EXPECT_EQ(testing::read_bytes(dir / aside[2]), std::string(4096, 'd'));
}

// Opening a database in WAL mode can rebuild the index, and closing the last connection can fold
// the log in and delete it. The kept log and index must nevertheless equal the planted ones byte
// for byte.
TEST_F(RestoreTest, TheStartUpCheckKeepsTheLogAsItWasBeforeTheCheckOpenedTheFile) {
    const auto snapshot = add_snapshot("prompts_20250101_000000", 3);
    // A damaged library (no prompts table) whose log still holds its last transactions: copied
    // while the connection that wrote them keeps the log from being folded in.
    TempFolder elsewhere;
    const auto source = elsewhere / "prompts.db";
    std::string wal, shm;
    {
        Db writer(source);
        writer.exec("PRAGMA journal_mode=WAL");
        // Without this, SQLite could move commits from the log into the file by itself once the
        // log grew long enough.
        writer.exec("PRAGMA wal_autocheckpoint=0");
        writer.exec("CREATE TABLE notes (text TEXT)");
        writer.exec("INSERT INTO notes VALUES ('only in the log')");
        std::filesystem::copy_file(source, config.db_path,
                                   std::filesystem::copy_options::overwrite_existing);
        // Has to happen inside this block: when `writer` closes as the last connection, SQLite
        // folds the log in and removes both files.
        wal = testing::read_bytes(testing::with_wal(source));
        shm = testing::read_bytes(testing::with_suffix(source, "-shm"));
    }
    // With an empty log the comparison at the end would prove nothing.
    ASSERT_FALSE(wal.empty());
    testing::write_bytes(testing::with_wal(config.db_path), wal);
    testing::write_bytes(testing::with_suffix(config.db_path, "-shm"), shm);

    ASSERT_TRUE(verify_or_restore(config));
    EXPECT_EQ(testing::rows_of(config.db_path), testing::rows_of(snapshot));
    EXPECT_FALSE(std::filesystem::exists(testing::with_wal(config.db_path)));
    EXPECT_FALSE(std::filesystem::exists(testing::with_suffix(config.db_path, "-shm")));
    const auto aside = damaged_names();
    ASSERT_EQ(aside.size(), 3u);
    EXPECT_EQ(testing::read_bytes(dir / aside[0]), shm);
    EXPECT_EQ(testing::read_bytes(dir / aside[1]), wal);
    EXPECT_EQ(testing::names_in(dir.path()).size(), 5u);  // no copy left behind
}

// A folder with something in it stands where the log should be. The restore must notice before it
// touches the library, leave no temporary copy, and give the same refusal on the next start.
TEST_F(RestoreTest, LogThatCannotBeRemovedStopsTheRestore) {
    add_snapshot("prompts_20250101_000000", 3);
    testing::write_bytes(config.db_path, std::string(4096, 'd'));
    const auto wal = testing::with_wal(config.db_path);
    std::filesystem::create_directories(wal / "inside");

    const auto result = restore_latest_valid_snapshot(config);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().debug(), wal.string() + " is a folder, not a regular file");
    EXPECT_EQ(testing::read_bytes(config.db_path), std::string(4096, 'd'));
    EXPECT_FALSE(std::filesystem::exists(testing::with_suffix(config.db_path, ".restoring")));
    // Nothing replaced the database, so nothing was kept aside; another failing start adds none.
    EXPECT_TRUE(damaged_names().empty());
    EXPECT_FALSE(restore_latest_valid_snapshot(config));
    EXPECT_TRUE(damaged_names().empty());
}

// A missing library is a success, not damage: nothing is created from the snapshots. The planted
// file would give a warning if the folder were searched.
TEST_F(RestoreTest, MissingOrSoundLiveDatabaseIsLeftAlone) {
    testing::write_bytes(config.backup_dir / "zz.sqlite", "would be warned about if looked at");
    ASSERT_TRUE(verify_or_restore(config));
    EXPECT_FALSE(std::filesystem::exists(config.db_path));

    testing::make_library(config.db_path, {.rows = 2});
    const auto bytes = testing::read_bytes(config.db_path);
    ASSERT_TRUE(verify_or_restore(config));
    EXPECT_EQ(testing::read_bytes(config.db_path), bytes);
    // Covers both calls above, the one without a library and the one with a sound one.
    EXPECT_TRUE(messages().empty());
}

// A library that cannot be read because it is locked is not a damaged one: the error is passed on,
// and neither a warning nor a restore follows even though a snapshot is available.
TEST_F(RestoreTest, BusyDatabaseIsReportedAndNotRestored) {
    add_snapshot("prompts_20250101_000000", 3);
    // WAL must be off here: in WAL mode an exclusive transaction does not keep readers out, so the
    // check would succeed instead of meeting the lock.
    testing::make_library(config.db_path, {.rows = 2, .wal = false});
    // Read before the lock is taken and again only after the rollback. With POSIX record locks,
    // closing any descriptor of a file drops the process's locks on it, so reading in between
    // could release the one `holder` has.
    const auto bytes = testing::read_bytes(config.db_path);
    Db holder(config.db_path);
    holder.exec("BEGIN EXCLUSIVE");  // held past the 5000 ms busy time-out

    const auto result = verify_or_restore(config);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), BackupError::own("database is locked"));
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(damaged_names().empty());
    holder.exec("ROLLBACK");
    EXPECT_EQ(testing::read_bytes(config.db_path), bytes);
}

// Whatever is found under the restore's fixed temporary name (a leftover of a start that ended
// mid-restore, or something planted there) is removed first: it must neither lead the copy out of
// the data folder nor become the library, and removing it touches nothing outside.
TEST_F(RestoreTest, WhateverIsUnderTheTemporaryNameIsRemovedAndNothingOutsideIsTouched) {
    struct Case {
        const char* what;
        void (*plant)(const std::filesystem::path& restoring, const std::filesystem::path& outside);
    };
    // Each entry would go wrong in its own way if it were used or followed instead of removed as
    // it stands.
    const Case cases[] = {
        {"a link to a file outside",
         [](const std::filesystem::path& restoring, const std::filesystem::path& outside) {
             // A copy that followed this link would overwrite the file outside.
             std::filesystem::create_symlink(outside / "elsewhere.txt", restoring);
         }},
        {"a link to nothing outside",
         [](const std::filesystem::path& restoring, const std::filesystem::path& outside) {
             // A check that follows links reports nothing here, yet creating the file through the
             // link would make nothing.txt outside.
             std::filesystem::create_symlink(outside / "nothing.txt", restoring);
         }},
        {"a folder holding a file and a link to a file outside",
         [](const std::filesystem::path& restoring, const std::filesystem::path& outside) {
             // A folder with contents needs a recursive removal, and that must delete the links
             // inside as links: following `up` would empty the outside folder.
             std::filesystem::create_directories(restoring / "inner");
             testing::write_bytes(restoring / "inner" / "left.txt", "left over");
             std::filesystem::create_symlink(outside / "elsewhere.txt", restoring / "link");
             std::filesystem::create_directory_symlink(outside, restoring / "inner" / "up");
         }},
        {"a named pipe",
         [](const std::filesystem::path& restoring, const std::filesystem::path&) {
             // Opening a pipe for writing blocks until a reader comes, so a copy into it would
             // hang and not fail.
             ASSERT_EQ(::mkfifo(restoring.c_str(), 0600), 0);
         }},
    };
    const auto snapshot = add_snapshot("prompts_20250101_000000", 3);
    const auto restoring = testing::with_suffix(config.db_path, ".restoring");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No file SQLite can open, so the snapshot is copied under the temporary name and renamed.
        testing::write_bytes(config.db_path, std::string(8192, 'r'));
        TempFolder outside;
        testing::write_bytes(outside / "elsewhere.txt", "not the program's");
        c.plant(restoring, outside.path());

        ASSERT_TRUE(verify_or_restore(config));
        // The exact list catches both directions, a file created through a link and a file deleted
        // through one.
        EXPECT_EQ(testing::names_in(outside.path()), std::vector<std::string>{"elsewhere.txt"});
        EXPECT_EQ(testing::read_bytes(outside / "elsewhere.txt"), "not the program's");
        // Renaming a planted link into place would make the library itself a link out of the
        // folder.
        EXPECT_FALSE(std::filesystem::is_symlink(config.db_path));
        EXPECT_EQ(testing::rows_of(config.db_path), testing::rows_of(snapshot));
        // symlink_status looks at the entry itself; plain exists() follows links and would call a
        // leftover dangling link absent.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(restoring)));
        for (const auto& name : damaged_names()) std::filesystem::remove(dir / name);
    }
}

// A plain file where the snapshots' folder should be: the restore names it and the cause.
TEST_F(RestoreTest, AFileInPlaceOfTheSnapshotFolderIsNamed) {
    std::filesystem::remove(config.backup_dir);
    testing::write_bytes(config.backup_dir, "not a folder");
    testing::write_bytes(config.db_path, std::string(4096, 'd'));

    const auto result = verify_or_restore(config);
    ASSERT_FALSE(result);
    // Unlike a missing folder, this is not reported as "no valid backup found": the step and the
    // system's cause, ENOTDIR with number 20 on Linux, both appear.
    EXPECT_EQ(result.error().debug(), "list snapshots in " + config.backup_dir.string() +
                                          "\n\nCaused by:\n    Not a directory (os error 20)");
    EXPECT_EQ(testing::read_bytes(config.db_path), std::string(4096, 'd'));
    EXPECT_TRUE(damaged_names().empty());
}

// Snapshots named by a clock once set ahead, and the one written since: the restore brings back
// what was written last, not the state the wrong names claim is newest.
TEST_F(RestoreTest, NamesFromAClockSetAheadDoNotOutrankTheSnapshotWrittenSince) {
    // By name alone these three sort after any stamp of today, so picking the greatest name would
    // bring back 100 rows instead of 200.
    for (const char* stem :
         {"prompts_20300101_000000", "prompts_20300102_000000", "prompts_20300103_000000"}) {
        add_snapshot(stem, 100);
    }
    // A minute in the past, so this name is not ahead of the clock itself.
    const auto since = add_snapshot("prompts_" + snapshot_stamp({now_utc().seconds - 60, 0}), 200);
    testing::write_bytes(config.db_path, std::string(4096, 'x'));

    ASSERT_TRUE(verify_or_restore(config));
    EXPECT_EQ(testing::rows_of(config.db_path), testing::rows_of(since));
    EXPECT_EQ(testing::count_prompts(config.db_path), 200);
}

// Three snapshots made one after the other, the oldest one's file then written again in place (as
// a copy of the folder without its times, a backup tool or touch does): the restore still brings
// back the newest, and the prune still removes the oldest.
TEST_F(RestoreTest, ASnapshotWhoseFileWasWrittenAgainKeepsItsPlace) {
    std::vector<std::filesystem::path> made;
    // The row count also sets the age in the name: 100 rows gives 3600 * (4 - 1) seconds, three
    // hours ago, 200 gives two hours and 300 gives one. So made[0] is the oldest and made[2] the
    // newest.
    for (const int rows : {100, 200, 300}) {
        testing::make_library(config.db_path, {.rows = rows});
        auto snapshot = create_snapshot(config);
        ASSERT_TRUE(snapshot) << snapshot.error().debug();
        // Named as if an hour apart, the way the hourly task names them.
        const auto named = config.backup_dir /
                           snapshot_file_name({now_utc().seconds - 3600 * (4 - rows / 100), 0});
        // A rename leaves the file's modification time alone, and the sidecar moves along so that
        // the pair keeps matching names.
        std::filesystem::rename(*snapshot, named);
        std::filesystem::rename(sidecar_path(*snapshot), sidecar_path(named));
        made.push_back(named);
        std::filesystem::remove(config.db_path);
    }
    // The bytes are the same, so the digest still matches; only the modification time becomes the
    // latest of the three. Ranking by that time would restore 100 rows.
    testing::write_bytes(made[0], testing::read_bytes(made[0]));

    testing::write_bytes(config.db_path, std::string(4096, 'x'));
    ASSERT_TRUE(verify_or_restore(config));
    EXPECT_EQ(testing::count_prompts(config.db_path), 300);
    EXPECT_EQ(testing::rows_of(config.db_path), testing::rows_of(made[2]));

    // Keeping two of three must drop made[0]. A prune that went by modification time would drop
    // made[1] instead.
    config.keep = 2;
    ASSERT_TRUE(prune_snapshots(config));
    EXPECT_FALSE(std::filesystem::exists(made[0]));
    EXPECT_TRUE(std::filesystem::exists(made[1]));
    EXPECT_TRUE(std::filesystem::exists(made[2]));
}

// Waits until an event that contains `text` was captured; false after `limit`.
bool wait_for_event(const diag::CapturingReceiver& events, const std::string& text,
                    std::chrono::seconds limit) {
    // Polls every 5 ms, since the event comes from a restore on another thread. The steady clock
    // keeps the limit right if the system time is changed. A limit of zero returns false without
    // looking.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& e : events.events()) {
            if (e.message.find(text) != std::string::npos) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Another program holds the library's write lock: the restore says why it waits and replaces
// nothing until the lock is free, or gives up after its limit and replaces nothing at all.
TEST_F(RestoreTest, ALibraryLockedByAnotherProgramIsReplacedOnlyOnceItIsReleased) {
    struct Case {
        const char* what;
        bool released;
    };
    for (const Case& c : {Case{"released", true}, Case{"held past the limit", false}}) {
        SCOPED_TRACE(c.what);
        TempFolder data;
        // Each case has its own folder and config in place of the fixture's, so the second starts
        // without the files kept by the first.
        BackupConfig here{data / "prompts.db", data / "backups"};
        std::filesystem::create_directory(here.backup_dir);
        const auto snapshot = here.backup_dir / "prompts_20250101_000000.sqlite";
        testing::make_library(snapshot, {.rows = 3, .wal = false});
        testing::make_library(here.db_path, {.rows = 300, .content_bytes = 500, .wal = true});
        // The header stays whole, so the other program can still open the library and lock it; the
        // check finds the damage further in. In WAL mode a writer's lock does not keep the check
        // from reading.
        testing::overwrite(here.db_path, 3 * 4096, 600);  // a page past the first
        const auto damaged = testing::read_bytes(here.db_path);

        // The lock is held by a real second process, so opening and closing the library in this
        // one cannot drop it.
        qv::testing::ChildProcess holder(QV_SQLITE_WRITER, {here.db_path.string(), "hold"},
                                         data / "holder.err");
        // The restore may start only after this, or it could replace the library before the lock
        // exists.
        ASSERT_TRUE(holder.read_until("locked", std::chrono::seconds(30)))
            << "the holder took no lock: " << holder.errors();
        diag::CapturingReceiver seen;
        // The long limit leaves ample time for the release, while 300 ms is meant to run out and
        // is what the error gives as 0.3 s.
        const auto limit =
            c.released ? std::chrono::milliseconds(60'000) : std::chrono::milliseconds(300);
        // The task uses `here` and `limit` by reference. If an ASSERT leaves the test early, the
        // future from std::async waits in its destructor for the restore to end, and what was
        // declared before it is still alive then.
        auto restoring =
            std::async(std::launch::async, [&] { return verify_or_restore(here, limit); });
        ASSERT_TRUE(wait_for_event(seen,
                                   here.db_path.string() + " is in use by another program; "
                                                           "waiting up to",
                                   std::chrono::seconds(30)))
            << "no warning that the restore waits";
        if (c.released) {
            // Checked after the warning and before the release, the moment at which the restore is
            // known to be waiting.
            EXPECT_EQ(testing::read_bytes(here.db_path), damaged) << "replaced under the lock";
            holder.send("release");
            ASSERT_TRUE(holder.read_until("released", std::chrono::seconds(30)));
        }
        ASSERT_EQ(restoring.wait_for(std::chrono::seconds(60)), std::future_status::ready)
            << "the restore did not end";
        const auto result = restoring.get();
        if (c.released) {
            ASSERT_TRUE(result) << result.error().debug();
            EXPECT_EQ(testing::rows_of(here.db_path), testing::rows_of(snapshot));
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message, "the restore gave up after " + here.db_path.string() +
                                                  " was locked by another program for 0.3 s");
            EXPECT_EQ(testing::read_bytes(here.db_path), damaged);
            // Giving up must leave no trace: neither a temporary copy nor a kept set may appear
            // when nothing was replaced.
            for (const auto& name : testing::names_in(data.path())) {
                EXPECT_FALSE(name.ends_with(".damaged") || name.ends_with(".restoring")) << name;
            }
        }
        // In the second case the holder was never told to release, so it keeps the lock through
        // all the checks above.
        EXPECT_EQ(holder.stop(), 0) << holder.errors();
    }
}

}  // namespace
}  // namespace qv::backup

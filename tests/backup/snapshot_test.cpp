#include "backup/snapshot.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>

#include "backup/listing.h"
#include "backup/metadata.h"
#include "backup/temporaries.h"
#include "backup/verify.h"
#include "child_process.h"
#include "library_fixture.h"

namespace qv::backup {
namespace {

using testing::Db;
using testing::TempFolder;

TEST(SnapshotNameTest, StampIsTheUtcSecondInFixedWidth) {
    struct Case {
        UtcTime time;
        const char* stamp;
    };
    const Case cases[] = {
        {{1735787045, 678'000'000}, "20250102_030405"},  // 2025-01-02T03:04:05.678Z
        {{0, 0}, "19700101_000000"},
        {{1709208000, 999'999'999}, "20240229_120000"},
        {{253402300799, 0}, "99991231_235959"},
    };
    for (const auto& c : cases) EXPECT_EQ(snapshot_stamp(c.time), c.stamp);
    const auto name = snapshot_file_name({1735787045, 678'000'000});
    EXPECT_EQ(name, "prompts_20250102_030405.sqlite");
    EXPECT_EQ(sidecar_path(std::filesystem::path("/b") / name),
              std::filesystem::path("/b/prompts_20250102_030405.json"));

    EXPECT_EQ(snapshot_stamp_of(name), "20250102_030405");
    for (const char* other :
         {"prompts_20250102_030405.json", "prompts_20250102-030405.sqlite",
          "prompts_2025010_030405.sqlite", "prompts_20250102_0304055.sqlite",
          "Prompts_20250102_030405.sqlite", "prompts_2025O102_030405.sqlite", "notes.sqlite"}) {
        EXPECT_EQ(snapshot_stamp_of(other), "") << other;
    }
}

struct Fixture {
    TempFolder dir;
    BackupConfig config{dir / "prompts.db", dir / "data" / "nested" / "backups"};
};

// The sidecar beside `snapshot` describes the bytes on disk, checked with a second SHA-256.
void expect_sidecar_matches(const std::filesystem::path& snapshot) {
    const std::string text = testing::read_bytes(sidecar_path(snapshot));
    EXPECT_TRUE(text.ends_with("}"));
    const auto m = parse_sidecar(text);
    ASSERT_TRUE(m) << m.error().message;
    const std::string bytes = testing::read_bytes(snapshot);
    EXPECT_EQ(m->size, bytes.size());
    EXPECT_EQ(m->sha256, testing::reference_sha256(bytes));
    EXPECT_EQ(m->app_version, "0.1.0");
    EXPECT_TRUE(m->sequence.has_value());
}

// Each snapshot's sidecar numbers it one above the highest kept, so the one just made is the
// newest even beside one named by a clock set ahead.
TEST(CreateSnapshotTest, EachSnapshotIsNumberedAboveThoseKept) {
    Fixture f;
    testing::make_library(f.config.db_path, {.rows = 5});
    const auto first = create_snapshot(f.config);
    ASSERT_TRUE(first) << first.error().debug();
    EXPECT_EQ(snapshot_sequence(*first), 1u);
    const auto ahead = f.config.backup_dir / "prompts_20990101_000000.sqlite";
    std::filesystem::rename(*first, ahead);
    std::filesystem::rename(sidecar_path(*first), sidecar_path(ahead));

    const auto second = create_snapshot(f.config);
    ASSERT_TRUE(second) << second.error().debug();
    EXPECT_EQ(snapshot_sequence(*second), 2u);
    EXPECT_EQ(snapshots_oldest_first(f.config),
              (std::vector<std::filesystem::path>{ahead, *second}));
}

TEST(CreateSnapshotTest, CopiesTheLiveDatabaseWithItsUncheckpointedLog) {
    Fixture f;
    testing::make_library(f.config.db_path, {.rows = 20});
    // The application's connection keeps recent writes in the write-ahead log.
    Db app(f.config.db_path);
    app.exec("PRAGMA wal_autocheckpoint=0");
    app.exec("INSERT INTO prompts VALUES ('late', 'late', 'only in the log')");
    ASSERT_GT(std::filesystem::file_size(testing::with_wal(f.config.db_path)), 0u);

    const auto before = now_utc();
    const auto snapshot = create_snapshot(f.config);
    const auto after = now_utc();
    ASSERT_TRUE(snapshot) << snapshot.error().debug();

    EXPECT_EQ(snapshot->parent_path(), f.config.backup_dir);
    std::vector<std::string> possible;
    for (auto s = before.seconds; s <= after.seconds; ++s) {
        possible.push_back(snapshot_file_name({s, 0}));
    }
    EXPECT_NE(std::find(possible.begin(), possible.end(), snapshot->filename().string()),
              possible.end());
    const std::string stem = snapshot->stem().string();
    EXPECT_EQ(testing::names_in(f.config.backup_dir),
              (std::vector<std::string>{stem + ".json", stem + ".sqlite"}));
    expect_sidecar_matches(*snapshot);
    EXPECT_EQ(parse_sidecar(testing::read_bytes(sidecar_path(*snapshot)))->schema_version, 2u);
    EXPECT_EQ(testing::count_prompts(*snapshot), 21);
}

// Another program writing the library all the while restarts the copy again and again; the
// snapshot still ends while it writes, and its sidecar describes the file it left. The writer is
// a real second process (SQLite shares its locks between the connections of one process) and a
// second connection of this one.
TEST(CreateSnapshotTest, FinishesWhileAnotherProgramKeepsWriting) {
    const std::string edit = "UPDATE prompts SET content = 'edit {n}' WHERE rowid = 1";
    {
        SCOPED_TRACE("another process");
        Fixture f;
        testing::make_library(f.config.db_path, {.rows = 4000, .content_bytes = 4000});
        qv::testing::ChildProcess writer(
            QV_SQLITE_WRITER, {f.config.db_path.string(), "write", edit, "0"}, f.dir / "w.err");
        ASSERT_TRUE(writer.read_until("ok ", std::chrono::seconds(30)))
            << "the writer wrote nothing: " << writer.errors();
        const auto snapshot = create_snapshot(f.config);
        // Still writing: it answers another write after the snapshot has ended.
        EXPECT_TRUE(writer.read_until("ok ", std::chrono::seconds(30)))
            << "the snapshot ended only once the writer had stopped";
        EXPECT_EQ(writer.stop(), 0) << writer.errors();
        ASSERT_TRUE(snapshot) << snapshot.error().debug();
        expect_sidecar_matches(*snapshot);
        EXPECT_EQ(testing::count_prompts(*snapshot), 4000);
    }
    SCOPED_TRACE("a connection of this process");
    Fixture f;
    testing::make_library(f.config.db_path, {.rows = 4000, .content_bytes = 4000});
    std::atomic<bool> done{false};
    std::atomic<bool> finished_while_writing{false};
    std::atomic<int> writes{0};
    std::thread writer([&] {
        Db other(f.config.db_path);
        other.exec("PRAGMA busy_timeout=5000");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int i = 0; !done && std::chrono::steady_clock::now() < deadline; ++i) {
            other.exec("UPDATE prompts SET content = 'edit " + std::to_string(i) +
                       "' WHERE rowid = 1");
            ++writes;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        finished_while_writing = done.load();
    });
    while (writes == 0) std::this_thread::yield();

    const auto snapshot = create_snapshot(f.config);
    done = true;
    writer.join();
    ASSERT_TRUE(snapshot) << snapshot.error().debug();
    EXPECT_TRUE(finished_while_writing) << "the snapshot ended only once the writer had stopped";
    expect_sidecar_matches(*snapshot);
    EXPECT_EQ(testing::count_prompts(*snapshot), 4000);
}

// Another program holds the library locked: the snapshot gives up once it has been locked for the
// limit its message names, with every wait of the copy counted in it, not the engine's busy
// time-out for each statement on top of it.
TEST(CreateSnapshotTest, ALockedLibraryEndsTheSnapshotAfterTheLimitItNames) {
    Fixture f;
    testing::make_library(f.config.db_path, {.rows = 50, .wal = false});
    qv::testing::ChildProcess holder(QV_SQLITE_WRITER, {f.config.db_path.string(), "hold"},
                                     f.dir / "holder.err");
    ASSERT_TRUE(holder.read_until("locked", std::chrono::seconds(30)))
        << "the holder took no lock: " << holder.errors();

    const auto limit = std::chrono::milliseconds(1000);
    const auto started = std::chrono::steady_clock::now();
    const auto snapshot = create_snapshot(f.config, limit);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(holder.stop(), 0) << holder.errors();
    ASSERT_FALSE(snapshot);
    EXPECT_TRUE(snapshot.error().message.starts_with(
        "the copy gave up after the database was locked for 1 s: "))
        << snapshot.error().message;
    // Not a speed target: one busy time-out waited out anywhere would take the snapshot past it.
    EXPECT_LT(took, limit + std::chrono::seconds(5))
        << "the snapshot waited out an engine busy time-out besides its own limit";
    EXPECT_GE(took, limit);
}

// A snapshot must leave the application's connection as the other processes see it: closing a
// descriptor of the library of its own would drop this process's locks on it, and the next other
// process to close it would then take the log away from under the application.
TEST(CreateSnapshotTest, TheApplicationsWritesAfterASnapshotStaySeenByOtherProcesses) {
    Fixture f;
    testing::make_library(f.config.db_path, {.rows = 20});
    Db app(f.config.db_path);
    app.exec("INSERT INTO prompts VALUES ('before', 'before', 'x')");
    ASSERT_TRUE(create_snapshot(f.config));
    const std::string shell = "sqlite3 -cmd '.timeout 5000' '" + f.config.db_path.string() + "' ";
    ASSERT_EQ(
        std::system((shell + "\"INSERT INTO prompts VALUES ('other', 'other', 'x')\"").c_str()), 0);
    app.exec("INSERT INTO prompts VALUES ('after', 'after', 'x')");
    const std::string out = (f.dir / "count.txt").string();
    ASSERT_EQ(
        std::system((shell + "\"SELECT count(*) FROM prompts WHERE id IN ('after', 'other')\" > '" +
                     out + "'")
                        .c_str()),
        0);
    EXPECT_EQ(testing::read_bytes(out), "2\n");
    EXPECT_EQ(app.scalar("SELECT count(*) FROM prompts WHERE id IN ('after', 'other')"), 2);
}

// Waits until the UTC second has just turned, so that what follows has most of a second to share
// one; polls the clock, which turns within two seconds however busy the machine is.
void wait_for_a_new_second() {
    const auto start = now_utc().seconds;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (now_utc().seconds == start && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
}

// Attempts that land in one second are what the two tests below need; a busy machine may push one
// across a second's end, so they try again until one lands, for up to a minute.
constexpr auto kSameSecondAttempts = std::chrono::seconds(60);

TEST(CreateSnapshotTest, SameSecondReplacesTheOlderSnapshotAndItsLog) {
    Fixture f;
    testing::make_library(f.config.db_path, {.rows = 5});
    // A valid write-ahead log of some other database: left beside the new snapshot, the engine
    // would replay it into that file.
    const auto foreign = f.dir / "foreign.db";
    const auto foreign_log = f.dir / "foreign-wal-copy";
    {
        Db other(foreign);
        other.exec("PRAGMA journal_mode=WAL");
        other.exec("PRAGMA wal_autocheckpoint=0");
        other.exec("CREATE TABLE other (x TEXT)");
        other.exec("INSERT INTO other VALUES ('foreign')");
        std::filesystem::copy_file(testing::with_wal(foreign), foreign_log);
    }

    const auto deadline = std::chrono::steady_clock::now() + kSameSecondAttempts;
    for (int attempt = 0; std::chrono::steady_clock::now() < deadline; ++attempt) {
        std::filesystem::remove_all(f.config.backup_dir);
        wait_for_a_new_second();
        const auto first = create_snapshot(f.config);
        ASSERT_TRUE(first) << first.error().debug();
        std::filesystem::copy_file(foreign_log, testing::with_wal(*first),
                                   std::filesystem::copy_options::overwrite_existing);
        testing::write_bytes(testing::with_suffix(*first, "-shm"), std::string(32768, '\0'));
        Db(f.config.db_path)
            .exec("INSERT INTO prompts VALUES ('second " + std::to_string(attempt) +
                  "', 't', 'c')");

        const auto second = create_snapshot(f.config);
        ASSERT_TRUE(second) << second.error().debug();
        if (*second != *first) continue;  // crossed a second boundary after all

        const std::string stem = second->stem().string();
        EXPECT_EQ(testing::names_in(f.config.backup_dir),
                  (std::vector<std::string>{stem + ".json", stem + ".sqlite"}));
        expect_sidecar_matches(*second);
        EXPECT_TRUE(verify_database(*second));
        EXPECT_EQ(testing::count_prompts(*second), 6 + attempt);
        return;
    }
    FAIL() << "no two snapshots landed in one second within a minute of attempts";
}

TEST(CreateSnapshotTest, TwoWritersOfOneSecondEachFinishAndLeaveOneMatchingPair) {
    Fixture f;
    testing::make_library(f.config.db_path, {.rows = 300});
    const auto deadline = std::chrono::steady_clock::now() + kSameSecondAttempts;
    while (std::chrono::steady_clock::now() < deadline) {
        std::filesystem::remove_all(f.config.backup_dir);
        wait_for_a_new_second();
        std::optional<BackupResult<std::filesystem::path>> one, two;
        std::thread a([&] { one = create_snapshot(f.config); });
        std::thread b([&] { two = create_snapshot(f.config); });
        a.join();
        b.join();
        ASSERT_TRUE(*one) << one->error().debug();
        ASSERT_TRUE(*two) << two->error().debug();
        if (**one != **two) continue;  // crossed a second boundary after all

        const std::string stem = (*one)->stem().string();
        EXPECT_EQ(testing::names_in(f.config.backup_dir),
                  (std::vector<std::string>{stem + ".json", stem + ".sqlite"}));
        expect_sidecar_matches(**one);
        EXPECT_EQ(testing::count_prompts(**one), 300);
        return;
    }
    FAIL() << "no two snapshots landed in one second within a minute of attempts";
}

TEST(CreateSnapshotTest, TemporariesThatEarlierRunsLeftGoAndALiveWritersStay) {
    Fixture f;
    testing::make_library(f.config.db_path, {.rows = 5});
    const auto& dir = f.config.backup_dir;
    std::filesystem::create_directories(dir);
    const std::vector<std::string> left = {
        // A killed writer's copy with its journal and its sidecar, and an earlier version's.
        "prompts_20250101_000000.sqlite.41-0a1b2c3d.partial",
        "prompts_20250101_000000.sqlite.41-0a1b2c3d.partial-journal",
        "prompts_20250101_000000.json.41-0a1b2c3d.partial",
        "prompts_20250101_000000.sqlite.partial",
        "prompts_20250101_000000.sqlite.partial-journal",
        // A journal whose copy is gone already.
        "prompts_20250101_000001.sqlite.7-ffffffff.partial-journal",
    };
    for (const auto& name : left) testing::write_bytes(dir / name, std::string(8192, 'x'));
    testing::write_bytes(dir / "notes.txt", "mine");
    // A writer that is still at work (as another copy of the program would be).
    auto live = SnapshotTemporaries::create(dir / "prompts_20250101_000002.sqlite");
    ASSERT_TRUE(live) << live.error().debug();
    testing::write_bytes(testing::with_suffix(live->copy(), "-journal"), "in use");

    const auto snapshot = create_snapshot(f.config);
    ASSERT_TRUE(snapshot) << snapshot.error().debug();
    std::vector<std::string> expected = {"notes.txt", live->copy().filename().string(),
                                         live->copy().filename().string() + "-journal",
                                         snapshot->stem().string() + ".json",
                                         snapshot->filename().string()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(testing::names_in(dir), expected);
}

// A named pipe under a temporary's name (nothing the program makes): taken for a stale leftover
// and removed, never opened in a way that waits for a writer.
TEST(SnapshotTemporariesTest, ANamedPipeUnderATemporarysNameIsRemovedWithoutWaiting) {
    TempFolder dir;
    const auto pipe = dir / "prompts_20250101_000000.sqlite.41-0a1b2c3d.partial";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto removing = std::async(std::launch::async, [&] { remove_stale_temporaries(dir.path()); });
    if (removing.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Let the waiting open go, so that the test can end.
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        FAIL() << "the clean-up waited on the pipe";
    }
    EXPECT_TRUE(testing::names_in(dir.path()).empty());
}

TEST(SnapshotTemporariesTest, AQuitThatCannotWaitRemovesTheRunningWritersFiles) {
    TempFolder dir;
    auto files = SnapshotTemporaries::create(dir / "prompts_20250101_000000.sqlite");
    ASSERT_TRUE(files);
    EXPECT_NE(files->copy().filename().string().find(".sqlite."), std::string::npos);
    EXPECT_TRUE(files->copy().filename().string().ends_with(".partial"));
    EXPECT_TRUE(files->sidecar().filename().string().starts_with("prompts_20250101_000000.json."));
    testing::write_bytes(testing::with_suffix(files->copy(), "-journal"), "j");
    testing::write_bytes(files->sidecar(), "{}");
    ASSERT_EQ(testing::names_in(dir.path()).size(), 3u);

    abandon_running_snapshots();
    EXPECT_TRUE(testing::names_in(dir.path()).empty());
}

// Space set aside for the copy neither shows in its length (the engine would read it as pages of
// zeros) nor stays past the copy's end once given back.
TEST(SnapshotTemporariesTest, SpaceSetAsideKeepsTheCopysLengthAndIsGivenBackPastItsEnd) {
    struct Case {
        const char* what;
        std::uint64_t set_aside;
        std::size_t written;
    };
    const Case cases[] = {
        {"nothing set aside", 0, 8192},
        {"more than is written", 8 << 20, 8192},
        {"as much as is written", 1 << 20, 1 << 20},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        auto files = SnapshotTemporaries::create(dir / "prompts_20250101_000000.sqlite");
        ASSERT_TRUE(files);
        files->reserve_copy_space(c.set_aside);
        struct stat st {};
        ASSERT_EQ(::fstat(files->copy_fd(), &st), 0);
        EXPECT_EQ(st.st_size, 0) << c.what;
        EXPECT_GE(static_cast<std::uint64_t>(st.st_blocks) * 512, c.set_aside) << c.what;
        const std::string bytes(c.written, 'p');
        ASSERT_EQ(::pwrite(files->copy_fd(), bytes.data(), bytes.size(), 0),
                  static_cast<ssize_t>(bytes.size()));
        files->release_unused_space();
        ASSERT_EQ(::fstat(files->copy_fd(), &st), 0);
        EXPECT_EQ(static_cast<std::size_t>(st.st_size), c.written) << c.what;
        // Within the file system's unit of allocation.
        EXPECT_LE(static_cast<std::size_t>(st.st_blocks) * 512, c.written + 65536) << c.what;
        EXPECT_EQ(testing::read_bytes(files->copy()), bytes) << c.what;
    }
}

TEST(CreateSnapshotTest, FailedVerificationLeavesNothingBehind) {
    Fixture f;
    Db(f.config.db_path).exec("CREATE TABLE notes (x TEXT)");
    const auto snapshot = create_snapshot(f.config);
    ASSERT_FALSE(snapshot);
    EXPECT_EQ(snapshot.error(), BackupError::own("prompts table missing"));
    EXPECT_TRUE(testing::names_in(f.config.backup_dir).empty());
}

TEST(CreateSnapshotTest, UncreatableFolderNamesIt) {
    Fixture f;
    testing::make_library(f.config.db_path);
    testing::write_bytes(f.dir / "blocker", "a file");
    f.config.backup_dir = f.dir / "blocker" / "backups";
    const auto snapshot = create_snapshot(f.config);
    ASSERT_FALSE(snapshot);
    EXPECT_EQ(snapshot.error().debug(), "create backup dir " + f.config.backup_dir.string() +
                                            "\n\nCaused by:\n    Not a directory (os error 20)");
}

}  // namespace
}  // namespace qv::backup

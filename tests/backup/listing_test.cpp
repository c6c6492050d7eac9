#include "backup/listing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>

#include "backup/metadata.h"
#include "backup/prune.h"
#include "backup/snapshot.h"
#include "base/diag.h"
#include "library_fixture.h"

namespace qv::backup {
namespace {

using testing::TempFolder;

std::vector<std::string> listed_names(const BackupConfig& config) {
    const auto listed = list_snapshots(config);
    EXPECT_TRUE(listed) << listed.error().message;
    std::vector<std::string> names;
    for (const auto& p : listed.value_or(std::vector<std::filesystem::path>{})) {
        EXPECT_EQ(p.parent_path(), config.backup_dir);
        names.push_back(p.filename().string());
    }
    return names;
}

TEST(ListSnapshotsTest, TakesExactlyTheSqliteExtensionInByteOrder) {
    TempFolder dir;
    const BackupConfig config{dir / "prompts.db", dir / "backups"};
    std::filesystem::create_directory(config.backup_dir);
    for (const char* name :
         {"prompts_20250102_030405.sqlite", "prompts_20241231_235959.sqlite", "notes.sqlite",
          "zz.sqlite", "Upper.sqlite", "x.SQLITE", "x.sqlite-wal", "x.json", ".sqlite", "..sqlite",
          "prompts_20250102_030405.sqlite.partial", "x.sqlite.bak"}) {
        testing::write_bytes(config.backup_dir / name, "");
    }
    std::filesystem::create_directory(config.backup_dir / "old.sqlite");

    EXPECT_EQ(listed_names(config),
              (std::vector<std::string>{"..sqlite", "Upper.sqlite", "notes.sqlite", "old.sqlite",
                                        "prompts_20241231_235959.sqlite",
                                        "prompts_20250102_030405.sqlite", "zz.sqlite"}));
}

TEST(ListSnapshotsTest, MissingFolderIsEmptyAndAFileIsAnError) {
    TempFolder dir;
    BackupConfig config{dir / "prompts.db", dir / "absent"};
    EXPECT_TRUE(listed_names(config).empty());
    EXPECT_TRUE(prune_snapshots(config));

    testing::write_bytes(dir / "plain", "");
    config.backup_dir = dir / "plain";
    const auto listed = list_snapshots(config);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().debug(), "list snapshots in " + config.backup_dir.string() +
                                          "\n\nCaused by:\n    Not a directory (os error 20)");
    EXPECT_EQ(prune_snapshots(config).error(), listed.error());
}

class PruneSnapshotsTest : public ::testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directory(config.backup_dir); }
    void add(const std::string& stem, bool sidecar = true) {
        testing::write_bytes(config.backup_dir / (stem + ".sqlite"), stem);
        if (sidecar) testing::write_bytes(config.backup_dir / (stem + ".json"), "{}");
    }
    // A snapshot whose sidecar gives it the number `sequence`.
    void add_numbered(const std::string& stem, std::uint64_t sequence) {
        testing::write_bytes(config.backup_dir / (stem + ".sqlite"), stem);
        const SnapshotMetadata m{.app_version = "0.1.0",
                                 .schema_version = 2,
                                 .created_at = "2025-01-01T00:00:00Z",
                                 .size = stem.size(),
                                 .sha256 = testing::reference_sha256(stem),
                                 .sequence = sequence};
        testing::write_bytes(config.backup_dir / (stem + ".json"), sidecar_text(m));
    }
    std::vector<std::string> oldest_first() const {
        const auto ordered = snapshots_oldest_first(config);
        EXPECT_TRUE(ordered) << ordered.error().debug();
        std::vector<std::string> names;
        for (const auto& p : ordered.value_or(std::vector<std::filesystem::path>{})) {
            names.push_back(p.stem().string());
        }
        return names;
    }
    TempFolder dir;
    BackupConfig config{dir / "prompts.db", dir / "backups"};
};

TEST_F(PruneSnapshotsTest, KeepsTheNewestAndRemovesOlderSidecars) {
    for (int day = 1; day <= 5; ++day) add("prompts_2025010" + std::to_string(day) + "_000000");
    testing::write_bytes(config.backup_dir / "lonely.json", "{}");  // no snapshot of its own
    config.keep = 3;
    ASSERT_TRUE(prune_snapshots(config));
    EXPECT_EQ(testing::names_in(config.backup_dir),
              (std::vector<std::string>{
                  "lonely.json", "prompts_20250103_000000.json", "prompts_20250103_000000.sqlite",
                  "prompts_20250104_000000.json", "prompts_20250104_000000.sqlite",
                  "prompts_20250105_000000.json", "prompts_20250105_000000.sqlite"}));

    add("notes", /*sidecar=*/false);  // sorts before the stamped names
    ASSERT_TRUE(prune_snapshots(config));
    EXPECT_FALSE(std::filesystem::exists(config.backup_dir / "notes.sqlite"));
    EXPECT_EQ(listed_names(config).size(), 3u);

    config.keep = 0;
    ASSERT_TRUE(prune_snapshots(config));
    EXPECT_EQ(testing::names_in(config.backup_dir), (std::vector<std::string>{"lonely.json"}));
}

TEST_F(PruneSnapshotsTest, FilesThatCannotBeRemovedAreWarnedAboutAndSkipped) {
    // Folders stand in for files another program holds: removing them as files fails.
    std::filesystem::create_directories(config.backup_dir / "a.sqlite" / "inside");
    testing::write_bytes(config.backup_dir / "a.json", "{}");
    add("b");
    std::filesystem::remove(config.backup_dir / "b.json");
    std::filesystem::create_directories(config.backup_dir / "b.json" / "inside");
    add("c");
    config.keep = 1;

    diag::CapturingReceiver events;
    ASSERT_TRUE(prune_snapshots(config));
    EXPECT_EQ(testing::names_in(config.backup_dir),
              (std::vector<std::string>{"a.sqlite", "b.json", "c.json", "c.sqlite"}));
    const auto a = (config.backup_dir / "a.sqlite").string();
    const auto b = (config.backup_dir / "b.json").string();
    const auto got = events.events();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].level, diag::Level::Warn);
    EXPECT_EQ(got[0].target, "backup");
    EXPECT_EQ(got[0].message, "failed to remove " + a + ": Is a directory (os error 21)");
    EXPECT_EQ(got[1].message, "failed to remove " + b + ": Is a directory (os error 21)");
}

// Sets the time a snapshot's file was written, `seconds` from now.
void written(const std::filesystem::path& path, std::int64_t seconds) {
    const timespec times[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT},
                               {.tv_sec = now_utc().seconds + seconds, .tv_nsec = 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

std::string stamped(std::int64_t seconds_from_now) {
    return "prompts_" + snapshot_stamp({now_utc().seconds + seconds_from_now, 0});
}

// The numbers in the sidecars give the order, whatever the names and the files' times say (a copy
// of the folder or a backup tool writes the files again); names order equal numbers. Snapshots
// without a number (no sidecar, one from before snapshots were numbered, one that cannot be read)
// are older than all numbered ones, in the order of their names, those named later than the clock
// first.
TEST_F(PruneSnapshotsTest, NumbersInTheSidecarsGiveTheOrderAndFileTimesCountForNothing) {
    const std::string a = stamped(-400), b = stamped(-300), c = stamped(-200), d = stamped(-100);
    add_numbered(a, 7);
    add_numbered(b, 9);
    add_numbered(c, 8);
    add_numbered(d, 8);
    add_numbered("notes", 1);
    add("old", /*sidecar=*/false);
    add("prompts_20991231_235959");  // no number, named later than the clock
    add("zz");
    testing::write_bytes(config.backup_dir / "damaged.sqlite", "x");
    testing::write_bytes(config.backup_dir / "damaged.json", R"({"sequence": 99)");
    std::int64_t seconds = 0;
    for (const auto& name : listed_names(config)) written(config.backup_dir / name, seconds -= 60);

    EXPECT_EQ(oldest_first(), (std::vector<std::string>{"prompts_20991231_235959", "damaged", "old",
                                                        "zz", "notes", a, c, d, b}));

    // The file of the oldest rewritten in place: nothing moves.
    written(config.backup_dir / (a + ".sqlite"), 0);
    config.keep = 3;
    ASSERT_TRUE(prune_snapshots(config));
    EXPECT_EQ(oldest_first(), (std::vector<std::string>{c, d, b}));
}

TEST_F(PruneSnapshotsTest, ASnapshotIsNumberedOneAboveTheHighestKept) {
    EXPECT_EQ(next_snapshot_sequence(config), 1u);
    add("prompts_20300101_000000");
    EXPECT_EQ(next_snapshot_sequence(config), 1u);
    add_numbered(stamped(-100), 41);
    add_numbered(stamped(-200), 3);
    EXPECT_EQ(next_snapshot_sequence(config), 42u);
    add_numbered(stamped(-300), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(next_snapshot_sequence(config), std::numeric_limits<std::uint64_t>::max());
}

// A start after the clock was set right: the snapshot just made stays, and the ones named by the
// clock set ahead go first; the snapshot just made stays even where it seems older.
TEST_F(PruneSnapshotsTest, TheSnapshotJustMadeIsNeverRemoved) {
    for (const char* stem :
         {"prompts_20300101_000000", "prompts_20300102_000000", "prompts_20300103_000000"}) {
        add(stem);
    }
    const std::string made = stamped(0);
    add_numbered(made, 1);
    ASSERT_TRUE(prune_snapshots(config, config.backup_dir / (made + ".sqlite")));
    EXPECT_EQ(listed_names(config),
              (std::vector<std::string>{made + ".sqlite", "prompts_20300102_000000.sqlite",
                                        "prompts_20300103_000000.sqlite"}));

    // A snapshot whose sidecar claims a higher number makes the one just made look older.
    config.keep = 1;
    const std::string other = stamped(-3600);
    add_numbered(other, 5);
    ASSERT_TRUE(prune_snapshots(config, config.backup_dir / (made + ".sqlite")));
    EXPECT_EQ(listed_names(config), (std::vector<std::string>{made + ".sqlite"}));
}

}  // namespace
}  // namespace qv::backup

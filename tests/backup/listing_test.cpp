#include "backup/listing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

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

// Names a clock set wrong gave count as older than every other snapshot: one later than the clock
// now, and one whose file was written before the file of an older-named snapshot. The rest keep
// the order of their names.
TEST_F(PruneSnapshotsTest, NamesAClockSetWrongGaveCountAsOldest) {
    struct Entry {
        std::string stem;
        std::int64_t written;  // seconds from now
    };
    const std::vector<Entry> entries = {
        {"notes", -500},
        {stamped(-400), -400},
        {stamped(-300), -100},
        {stamped(-200), -200},  // written before the one above, yet named after it
        {stamped(-100), -50},
        {"prompts_20991231_235959", -450},  // named later than the clock
        {"zz", -600},
    };
    for (const auto& e : entries) {
        add(e.stem);
        written(config.backup_dir / (e.stem + ".sqlite"), e.written);
    }
    const auto ordered = snapshots_oldest_first(config);
    ASSERT_TRUE(ordered);
    std::vector<std::string> names;
    for (const auto& p : *ordered) names.push_back(p.stem().string());
    EXPECT_EQ(names, (std::vector<std::string>{entries[3].stem, entries[5].stem, entries[0].stem,
                                               entries[1].stem, entries[2].stem, entries[4].stem,
                                               entries[6].stem}));
}

// A start after the clock was set right: the snapshot just made stays, and the ones named by the
// clock set ahead go first; the snapshot just made stays even where its file seems older.
TEST_F(PruneSnapshotsTest, TheSnapshotJustMadeIsNeverRemoved) {
    for (const char* stem :
         {"prompts_20300101_000000", "prompts_20300102_000000", "prompts_20300103_000000"}) {
        add(stem);
    }
    const std::string made = stamped(0);
    add(made);
    ASSERT_TRUE(prune_snapshots(config, config.backup_dir / (made + ".sqlite")));
    EXPECT_EQ(listed_names(config),
              (std::vector<std::string>{made + ".sqlite", "prompts_20300102_000000.sqlite",
                                        "prompts_20300103_000000.sqlite"}));

    // An older-named snapshot whose file was written later makes the one just made look older.
    config.keep = 1;
    written(config.backup_dir / (made + ".sqlite"), -10);
    const std::string older = stamped(-3600);
    add(older);
    written(config.backup_dir / (older + ".sqlite"), -5);
    ASSERT_TRUE(prune_snapshots(config, config.backup_dir / (made + ".sqlite")));
    EXPECT_EQ(listed_names(config), (std::vector<std::string>{made + ".sqlite"}));
}

}  // namespace
}  // namespace qv::backup

// A damaged library on a disk with no room (or 16 KiB) left: the check still reads it and the
// snapshots (a check that cannot make the log's index for want of room reads the file alone), so
// the damage is found and no sound snapshot is called invalid; the restore, which needs room,
// fails and says so, and leaves the library and the data folder as they were. The disk is a small
// tmpfs in a child process's own mount namespace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "backup/metadata.h"
#include "backup/restore.h"
#include "backup/snapshot.h"
#include "base/diag.h"
#include "child_process.h"
#include "library_fixture.h"
#include "small_disk.h"

namespace qv::backup {
namespace {

constexpr auto kChildBound = std::chrono::seconds(120);

// In the child: the report's first line is the restore's outcome, then one line per warning.
enum class Damage { header, page };

// `room`: the bytes left free on the disk.
int restore_on_a_full_disk(const std::filesystem::path& disk, Damage damage, off_t room,
                           const std::filesystem::path& report) {
    if (!qv::testing::mount_small_disk(disk, "3m")) return qv::testing::kCannotMount;
    const BackupConfig config{disk / "prompts.db", disk / "backups"};
    std::filesystem::create_directories(config.backup_dir);
    // Snapshots as the program makes them, of a library elsewhere on the disk.
    const BackupConfig source{disk / "source.db", config.backup_dir};
    testing::make_library(source.db_path, {.rows = 100, .content_bytes = 500});
    for (const char* name : {"prompts_20250101_000000", "prompts_20250102_000000"}) {
        auto made = create_snapshot(source);
        if (!made) return 2;
        std::filesystem::rename(*made, config.backup_dir / (std::string(name) + ".sqlite"));
        std::filesystem::rename(sidecar_path(*made),
                                config.backup_dir / (std::string(name) + ".json"));
    }
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(testing::with_suffix(source.db_path, suffix));
    }
    // Closed cleanly, no log or index beside it; its header or a page past the first damaged.
    testing::make_library(config.db_path, {.rows = 300, .content_bytes = 500});
    testing::overwrite(config.db_path, damage == Damage::header ? 0 : 20 * 4096, 600);
    for (const auto& name : testing::names_in(disk)) {
        if (name.ends_with("-wal") || name.ends_with("-shm")) return 4;
    }
    const std::string damaged = testing::read_bytes(config.db_path);
    const int filler = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (filler < 0) return 3;
    const std::string block(4096, 'f');
    off_t filled = 0;
    for (ssize_t n; (n = ::write(filler, block.data(), block.size())) > 0;) filled += n;
    const bool room_made = ::ftruncate(filler, filled - room) == 0;
    ::close(filler);
    if (!room_made) return 5;

    diag::CapturingReceiver events;
    const auto result = verify_or_restore(config);
    std::ofstream out(report);
    std::string outcome = result ? "restored" : result.error().debug();
    for (auto& c : outcome) c = c == '\n' ? ' ' : c;
    out << outcome << "\n";
    for (const auto& e : events.events()) out << e.message << "\n";
    out << (testing::read_bytes(config.db_path) == damaged ? "library unchanged"
                                                           : "library changed")
        << "\n";
    for (const auto& name : testing::names_in(disk)) out << "entry " << name << "\n";
    return 0;
}

TEST(RestoreOnAFullDiskTest, NoSoundSnapshotIsCalledInvalidAndTheLackOfRoomIsReported) {
    struct Case {
        const char* what;
        Damage damage;
        off_t room;
    };
    for (const Case& c : {Case{"a damaged header, no room", Damage::header, 0},
                          Case{"a damaged header, 16 KiB", Damage::header, 16 * 1024},
                          Case{"a damaged page, no room", Damage::page, 0},
                          Case{"a damaged page, 16 KiB", Damage::page, 16 * 1024}}) {
        SCOPED_TRACE(c.what);
        testing::TempFolder dir;
        std::filesystem::create_directory(dir / "disk");
        const auto child = qv::testing::run_in_child(
            [&] {
                return restore_on_a_full_disk(dir / "disk", c.damage, c.room, dir / "report.txt");
            },
            kChildBound);
        if (child.exited_with(qv::testing::kCannotMount)) {
            GTEST_SKIP() << "this machine lets the test mount no tmpfs";
        }
        ASSERT_TRUE(child.exited_with(0))
            << "the child that restores on the small disk " << child.describe();

        std::ifstream in(dir / "report.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        ASSERT_GE(lines.size(), 2u);
        SCOPED_TRACE(::testing::PrintToString(lines));
        const std::string& outcome = lines[0];
        EXPECT_TRUE(outcome.find("database or disk is full") != std::string::npos ||
                    outcome.find("No space left on device") != std::string::npos)
            << outcome;
        EXPECT_EQ(outcome.find("no valid backup found"), std::string::npos);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("database corrupt: ");
        })) << "the damage went unnoticed";
        for (const auto& line : lines) {
            EXPECT_FALSE(line.starts_with("skipping invalid backup ")) << line;
            EXPECT_FALSE(line.starts_with("entry ") &&
                         (line.ends_with(".damaged") || line.ends_with(".restoring")))
                << line;
        }
        EXPECT_NE(std::find(lines.begin(), lines.end(), "library unchanged"), lines.end());
    }
}

}  // namespace
}  // namespace qv::backup

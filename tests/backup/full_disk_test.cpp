// Snapshots on a disk with only a little more room than the library takes: each fails, and says
// that the disk is full, wherever the copy met the end of the room (the copy's pages, the log's
// index, a sync, a truncation). The disk is a small tmpfs in a child process's own mount namespace.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "backup/snapshot.h"
#include "child_process.h"
#include "library_fixture.h"
#include "small_disk.h"

namespace qv::backup {
namespace {

using namespace std::chrono_literals;

// Room left beyond the library's own size, in KiB.
const std::vector<int> kMargins = {0, 4, 8, 12, 16, 20, 40, 80};

// In the child: for each margin a fresh disk holding a library and a filler that leaves that much
// room; each snapshot's outcome is written as one line to `report`.
int snapshot_on_small_disks(const std::filesystem::path& root,
                            const std::filesystem::path& report) {
    std::ofstream out(report);
    for (const int margin : kMargins) {
        const auto disk = root / ("disk" + std::to_string(margin));
        std::filesystem::create_directories(disk);
        if (!qv::testing::mount_small_disk(disk, "2m")) return qv::testing::kCannotMount;
        const BackupConfig config{disk / "prompts.db", disk / "backups"};
        testing::make_library(config.db_path, {.rows = 300, .content_bytes = 500});
        std::filesystem::create_directories(config.backup_dir);
        // The program's own connection, with the log and its index beside the library.
        testing::Db program(config.db_path);
        program.scalar("SELECT COUNT(*) FROM prompts");
        struct statvfs room {};
        if (::statvfs(disk.c_str(), &room) != 0) return 1;
        const auto free_bytes = static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize;
        const auto wanted =
            std::filesystem::file_size(config.db_path) + static_cast<std::uint64_t>(margin) * 1024;
        if (free_bytes < wanted) return 2;
        testing::write_bytes(disk / "filler", std::string(free_bytes - wanted, 'f'));
        const auto snapshot = create_snapshot(config);
        std::string text = snapshot ? "succeeded" : snapshot.error().debug();
        for (auto& c : text) {
            if (c == '\n') c = ' ';
        }
        out << margin << " " << text << "\n";
    }
    return 0;
}

TEST(FullDiskSnapshotTest, AFullDiskIsReportedAsFullWhereverTheCopyMeetsIt) {
    testing::TempFolder dir;
    const auto child = qv::testing::run_in_child(
        [&] { return snapshot_on_small_disks(dir.path(), dir / "report.txt"); }, 240s);
    if (child.exited_with(qv::testing::kCannotMount)) {
        GTEST_SKIP() << "this machine lets the test mount no tmpfs";
    }
    ASSERT_TRUE(child.exited_with(0)) << "the child setting up its disks " << child.describe();

    std::ifstream in(dir / "report.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), kMargins.size());
    for (const auto& line : lines) {
        SCOPED_TRACE(line);
        if (line.ends_with(" succeeded")) continue;  // room enough after all
        EXPECT_TRUE(line.find("database or disk is full") != std::string::npos ||
                    line.find("No space left on device") != std::string::npos);
        EXPECT_EQ(line.find("disk I/O error"), std::string::npos);
    }
    // Without room beyond the library's size, no snapshot fits.
    EXPECT_FALSE(lines.front().ends_with(" succeeded"));
}

}  // namespace
}  // namespace qv::backup

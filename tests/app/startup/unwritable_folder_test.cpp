// The program's start where the data folder takes no writes: a disk with no room (or 16 KiB) left
// and a library closed cleanly, so that SQLite would have to make the log and its index before it
// could read a page; and a read-only folder. The program starts and lists the whole library, the
// start-up snapshot fails and says so, a change is refused with the reason, and nothing is lost.
// start_application runs for real in a child process with its own mounts, with the in-memory shell
// and desktop (checking_shell.h).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "app/db/open_database.h"
#include "checking_shell.h"
#include "child_process.h"
#include "small_disk.h"
#include "start_with.h"
#include "temp_folder.h"

namespace qv::startup {
namespace {

using namespace std::chrono_literals;

constexpr auto kChildBound = 240s;
constexpr int kPrompts = 200;

enum class Folder { full, read_only };

struct Case {
    const char* what;
    Folder folder;
    std::uint64_t room_left = 0;  // bytes, on the full disk
};

// A library of kPrompts prompts, closed again: no log or index beside it.
bool make_library(const std::filesystem::path& db_path) {
    {
        auto db = db::open_database(db_path);
        if (!db || !db->execute_batch("BEGIN")) return false;
        for (int i = 0; i < kPrompts; ++i) {
            if (!db->execute("INSERT INTO prompts (id, title, content, created_at, updated_at) "
                             "VALUES (?1, ?2, ?3, '2026-01-01T00:00:00+00:00', "
                             "'2026-01-01T00:00:00+00:00')",
                             "p" + std::to_string(i), "Prompt " + std::to_string(i),
                             std::string(500, 'x'))) {
                return false;
            }
        }
        if (!db->execute_batch("COMMIT")) return false;
    }
    std::error_code none;
    return !std::filesystem::exists(db_path.string() + "-wal", none) &&
           !std::filesystem::exists(db_path.string() + "-shm", none);
}

// Leaves `room` bytes free on the disk of `folder`.
bool fill_disk(const std::filesystem::path& folder, std::uint64_t room) {
    struct statvfs disk {};
    if (::statvfs(folder.c_str(), &disk) != 0) return false;
    const std::uint64_t free_bytes = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
    if (free_bytes < room) return false;
    const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return false;
    const std::string block(4096, 'f');
    for (std::uint64_t left = free_bytes - room; left > 0;) {
        const auto n = ::write(fd, block.data(), std::min<std::uint64_t>(left, block.size()));
        if (n <= 0) break;
        left -= static_cast<std::uint64_t>(n);
    }
    ::close(fd);
    return true;
}

// Runs in the child, whose standard output and error go to `log_path`.
int start_on(const Case& c, const std::filesystem::path& disk,
             const std::filesystem::path& log_path) {
    const int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (log < 0 || ::dup2(log, 1) < 0 || ::dup2(log, 2) < 0) return 90;
    if (!qv::testing::mount_small_disk(disk, "3m")) return qv::testing::kCannotMount;
    const auto data_dir = disk / "quorvinel";
    std::filesystem::create_directories(data_dir);
    const auto db_path = data_dir / "prompts.db";
    if (!make_library(db_path)) return 91;
    std::string refusal = "database or disk is full";
    if (c.folder == Folder::full) {
        if (!fill_disk(disk, c.room_left)) return 92;
    } else {
        if (!qv::testing::make_read_only(data_dir)) return qv::testing::kCannotMount;
        refusal = "the folder " + data_dir.string() + " is read-only";
    }
    ::setenv("LOCALAPPDATA", disk.c_str(), 1);

    return qv::testing::start_with(
        [&] {
            return std::make_unique<qv::testing::CheckingShell>(db_path, log_path, kPrompts,
                                                                refusal);
        },
        93);
}

TEST(UnwritableFolderTest, TheProgramStartsListsTheWholeLibraryAndRefusesChangesWithTheReason) {
    const Case cases[] = {
        {.what = "a full disk", .folder = Folder::full, .room_left = 0},
        {.what = "16 KiB left on the disk", .folder = Folder::full, .room_left = 16 * 1024},
        {.what = "a read-only folder", .folder = Folder::read_only},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempFolder disk, logs;
        const auto log_path = logs / "output.txt";
        const auto end = qv::testing::run_in_child(
            [&] { return start_on(c, disk.path(), log_path); }, kChildBound);
        if (end.exited_with(qv::testing::kCannotMount)) {
            GTEST_SKIP() << "this machine lets the test mount no tmpfs or read-only folder";
        }
        EXPECT_TRUE(end.exited_with(0)) << "the program " << end.describe() << ":\n"
                                        << qv::testing::file_text(log_path);
    }
}

}  // namespace
}  // namespace qv::startup

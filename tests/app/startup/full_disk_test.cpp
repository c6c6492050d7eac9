// The program's start-up on a disk that the library's own writes filled: it still starts and lists
// the whole library, the start-up snapshot fails and says so, a change that finds no room is
// refused with SQLite's "database or disk is full", and every prompt saved before is still there.
// start_application runs for real, with the in-memory shell and desktop in place of the GTK and
// X11 ones; the shell's run checks the running program through its command handler, as a page
// would, and ends the process with the number of the first check that failed.
//
// The disk is a small tmpfs, mounted in a mount namespace of a child process: reading an unwritten
// stretch of a mapped tmpfs file needs a page that the full tmpfs cannot give, so a copy that took
// unwritten pages for written ones ends the process with SIGBUS there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "app/db/open_database.h"
#include "app/startup/start_application.h"
#include "checking_shell.h"
#include "child_process.h"
#include "platform/fake/desktop.h"
#include "small_disk.h"
#include "temp_folder.h"

namespace qv::startup {
namespace {

using namespace std::chrono_literals;

using qv::testing::CheckingShell;
using qv::testing::file_text;
using qv::testing::kCannotMount;
using qv::testing::mount_small_disk;
constexpr auto kChildBound = 240s;

// Fills the library at `db_path` with prompts until the disk refuses one; the number stored, or
// -1 when the disk did not fill up.
int fill_library(const std::filesystem::path& db_path) {
    auto filling = db::open_database(db_path);
    if (!filling) return -1;
    const std::string content(20000, 'x');
    int stored = 0;
    for (int i = 0; i < 1000; ++i) {
        auto added = filling->execute(
            "INSERT INTO prompts (id, title, content, created_at, updated_at) VALUES (?1, ?2, ?3, "
            "'2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00')",
            "p" + std::to_string(i), "Prompt " + std::to_string(i), content);
        if (!added) break;
        ++stored;
    }
    return stored == 0 || stored == 1000 ? -1 : stored;
}

// Runs in the child, whose standard output and error go to `log_path`.
int fill_then_start(const std::filesystem::path& disk, const std::filesystem::path& log_path) {
    const int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (log < 0 || ::dup2(log, 1) < 0 || ::dup2(log, 2) < 0) return 90;
    if (!mount_small_disk(disk, "3m")) return kCannotMount;
    const auto data_dir = disk / "quorvinel";
    std::filesystem::create_directories(data_dir);
    const auto db_path = data_dir / "prompts.db";
    const int stored = fill_library(db_path);
    if (stored < 0) return 91;
    ::setenv("LOCALAPPDATA", disk.c_str(), 1);

    static platform::FakeDesktop fakes;
    Backends backends{
        .make_shell =
            [&](const ShellSettings&) {
                return std::make_unique<CheckingShell>(db_path, log_path, stored,
                                                       "database or disk is full");
            },
        .open_desktop = []() -> std::expected<platform::Desktop, std::string> {
            return fakes.desktop;
        },
        .claim_instance = {},
        .updater_settings = {},
    };
    auto started = start_application(backends);
    std::fprintf(stderr, "start_application returned: %s\n",
                 started ? "without an error" : started.error().text().c_str());
    return 92;
}

TEST(FullDiskTest, StartsListsTheWholeLibraryAndRefusesAChangeThatFindsNoRoom) {
    testing::TempFolder disk;
    testing::TempFolder logs;
    const auto log_path = logs / "output.txt";
    const auto child = qv::testing::run_in_child(
        [&] { return fill_then_start(disk.path(), log_path); }, kChildBound);
    if (child.timed_out) {
        FAIL() << "the start-up did not end within " << kChildBound.count() << " s:\n"
               << file_text(log_path);
    }
    if (child.exited_with(kCannotMount)) {
        GTEST_SKIP() << "this machine lets the test mount no tmpfs";
    }
    ASSERT_TRUE(child.status) << "the program " << child.describe() << ":\n" << file_text(log_path);
    const int first_failed_check = *child.status;
    EXPECT_EQ(first_failed_check, 0) << "the program's output:\n" << file_text(log_path);
}

}  // namespace
}  // namespace qv::startup

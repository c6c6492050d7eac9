// The library on a disk that its own writes filled: the start-up snapshot fails, and the
// program's connection (which maps the file) still reads every prompt that was acknowledged. The
// disk is a small tmpfs, mounted in a mount namespace of a child process: reading an unwritten
// stretch of a mapped tmpfs file needs a page that the full tmpfs cannot give, so a copy that took
// unwritten pages for written ones ends the process with SIGBUS there.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/db/open_database.h"
#include "backup/snapshot.h"
#include "temp_folder.h"

namespace qv::startup {
namespace {

constexpr int kCannotMount = 77;

// In the child: a private mount namespace with a tmpfs of `size` at `folder`; false when this
// machine does not let the test have one.
bool mount_small_disk(const std::filesystem::path& folder, const char* size) {
    if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    const std::string options = std::string("size=") + size;
    return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// Runs in the child; its exit status is the number of the first check that failed (0: all held).
int fill_then_start(const std::filesystem::path& folder) {
    if (!mount_small_disk(folder, "3m")) return kCannotMount;
    const auto db_path = folder / "prompts.db";
    int acknowledged = 0;
    {
        auto filling = db::open_database(db_path);
        if (!filling) return 1;
        const std::string content(20000, 'x');
        for (int i = 0; i < 1000; ++i) {
            auto added = filling->execute(
                "INSERT INTO prompts (id, title, content, created_at, updated_at) VALUES (?1, ?2, "
                "?3, '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00')",
                "p" + std::to_string(i), "Prompt " + std::to_string(i), content);
            if (!added) break;
            ++acknowledged;
        }
        if (acknowledged == 0 || acknowledged == 1000) return 2;
    }
    auto program = db::open_database(db_path);
    if (!program) return 3;
    const backup::BackupConfig config{db_path, folder / "backups"};
    if (backup::create_snapshot(config)) return 4;  // there is no room for it
    auto count = program->query_row("SELECT COUNT(*) FROM prompts",
                                    [](const db::Row& row) { return row.integer_at(0); });
    if (!count || *count != acknowledged) return 5;
    auto check = program->query_row("PRAGMA integrity_check",
                                    [](const db::Row& row) { return row.text_at(0); });
    if (!check || *check != "ok") return 6;
    return 0;
}

TEST(FullDiskTest, TheSnapshotFailsAndEveryAcknowledgedPromptIsReadThroughTheMap) {
    testing::TempFolder dir;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(fill_then_start(dir.path()));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotMount) {
        GTEST_SKIP() << "this machine lets the test mount no tmpfs";
    }
    ASSERT_FALSE(WIFSIGNALED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the first check that failed";
}

}  // namespace
}  // namespace qv::startup

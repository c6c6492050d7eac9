// Other programs opening the library at every moment of a restore: whatever the restore does to
// the library's entries (its file, log and index, and the names it keeps the damaged set under),
// a program that opens the library just then and commits must land in the files kept aside or in
// the restored library, and never have its log read into the snapshot put in place. The restore
// runs in a child process that the test traces: at each call that creates, links, renames or
// removes an entry of the library's, the child is held while a new writer (a real second
// process) opens the library and starts committing, and goes on once that writer has committed
// or is waiting for the lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backup/restore.h"
#include "backup/verify.h"
#include "child_process.h"
#include "library_fixture.h"

namespace qv::backup {
namespace {

using namespace std::chrono_literals;
using testing::Db;
using testing::TempFolder;

constexpr auto kTraceBound = 120s;

// A text of the traced child's memory at `address`, up to its NUL.
std::string text_at(pid_t child, std::uint64_t address) {
    std::string text;
    char chunk[256];
    while (text.size() < 4096) {
        iovec local{.iov_base = chunk, .iov_len = sizeof chunk};
        iovec remote{.iov_base = reinterpret_cast<void*>(address + text.size()),
                     .iov_len = sizeof chunk};
        const ssize_t n = ::process_vm_readv(child, &local, 1, &remote, 1, 0);
        if (n <= 0) break;
        const std::string_view got(chunk, static_cast<std::size_t>(n));
        if (const auto end = got.find('\0'); end != std::string_view::npos) {
            return text + std::string(got.substr(0, end));
        }
        text += got;
    }
    return text;
}

// The paths a call changes entries under, when it does: created, linked, renamed or removed.
std::vector<std::string> changed_paths(pid_t child, const __ptrace_syscall_info& call) {
    const auto& a = call.entry.args;
    const auto at = [&](int i) { return text_at(child, a[i]); };
    switch (call.entry.nr) {
        case SYS_openat:
            return (a[2] & O_CREAT) ? std::vector{at(1)} : std::vector<std::string>{};
        case SYS_unlinkat:
            return {at(1)};
        case SYS_renameat:
        case SYS_renameat2:
        case SYS_linkat:
            return {at(1), at(3)};
#ifdef SYS_open
        case SYS_open:
            return (a[1] & O_CREAT) ? std::vector{at(0)} : std::vector<std::string>{};
        case SYS_unlink:
            return {at(0)};
        case SYS_rename:
        case SYS_link:
            return {at(0), at(1)};
#endif
        default:
            return {};
    }
}

struct Writer {
    std::string prefix;  // its titles: prefix + run number
    std::unique_ptr<qv::testing::ChildProcess> process = {};
    std::vector<std::string> committed = {};
};

std::set<std::string> titles_in(const std::filesystem::path& path) {
    Db db(path);
    std::set<std::string> titles;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db.get(), "SELECT title FROM prompts", -1, &statement, nullptr) !=
        SQLITE_OK) {
        ADD_FAILURE() << path << ": " << sqlite3_errmsg(db.get());
        return titles;
    }
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        titles.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    if (rc != SQLITE_DONE) ADD_FAILURE() << path << ": " << sqlite3_errmsg(db.get());
    sqlite3_finalize(statement);
    return titles;
}

TEST(RestoreGapTest, AProgramOpeningTheLibraryDuringTheRestoreNeverHasItsLogReadIntoTheSnapshot) {
    TempFolder dir;
    const BackupConfig config{dir / "prompts.db", dir / "backups"};
    std::filesystem::create_directory(config.backup_dir);
    const auto snapshot = config.backup_dir / "prompts_20250101_000000.sqlite";
    testing::make_library(snapshot, {.rows = 3, .wal = false});
    const std::set<std::string> in_snapshot = titles_in(snapshot);
    // Damaged past its first pages: SQLite opens it and writes into it, the check fails.
    testing::make_library(config.db_path, {.rows = 300, .content_bytes = 500, .wal = true});
    testing::overwrite(config.db_path, 20 * 4096, 600);
    ASSERT_FALSE(check_database(config.db_path)) << "the damage went unnoticed";

    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::raise(SIGSTOP);
        const auto restored = restore_latest_valid_snapshot(config);
        if (!restored) std::fprintf(stderr, "%s\n", restored.error().debug().c_str());
        std::fflush(nullptr);
        ::_exit(restored ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    ASSERT_EQ(
        ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL), 0)
        << "this machine lets the test trace no child";

    std::vector<Writer> writers;
    const auto deadline = std::chrono::steady_clock::now() + kTraceBound;
    bool changing = false;  // the call stopped at changes an entry of the library's
    int signal_to_pass = 0;
    while (true) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the restore did not end";
        ASSERT_EQ(::ptrace(PTRACE_SYSCALL, child, nullptr, signal_to_pass), 0);
        signal_to_pass = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (WIFEXITED(status) || WIFSIGNALED(status)) break;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal_to_pass = WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info call{};
        ASSERT_GT(::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof call, &call), 0);
        if (call.op == PTRACE_SYSCALL_INFO_ENTRY) {
            changing = false;
            for (const auto& path : changed_paths(child, call)) {
                const std::filesystem::path changed(path);
                changing = changing || (changed.parent_path() == dir.path() &&
                                        changed.filename().string().starts_with("prompts.db"));
            }
            continue;
        }
        if (call.op != PTRACE_SYSCALL_INFO_EXIT || !changing || call.exit.is_error) continue;
        changing = false;
        // Held just after the change: a writer opens the library now and commits again and again.
        Writer writer{.prefix = "writer " + std::to_string(writers.size()) + " run "};
        writer.process = std::make_unique<qv::testing::ChildProcess>(
            QV_SQLITE_WRITER,
            std::vector<std::string>{config.db_path.string(), "write",
                                     "INSERT INTO prompts VALUES ('w" +
                                         std::to_string(writers.size()) + "-{n}', '" +
                                         writer.prefix + "{n}', 'c')",
                                     "20"},
            dir / ("writer" + std::to_string(writers.size()) + ".err"));
        // Its first commit, or the sign that it waits for the restore's lock.
        if (auto line = writer.process->read_line(2s)) {
            if (line->starts_with("ok "))
                writer.committed.push_back(writer.prefix + line->substr(3));
        }
        writers.push_back(std::move(writer));
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the restore failed";
    ASSERT_FALSE(writers.empty()) << "the restore changed no entry of the library's";

    // Every writer still has the library open: what a new reader sees now is what the restore
    // left together with what the writers committed since.
    const auto library = titles_in(config.db_path);
    for (auto& writer : writers) {
        writer.process->close_input();
        while (auto line = writer.process->read_line(30s)) {
            if (line->starts_with("ok "))
                writer.committed.push_back(writer.prefix + line->substr(3));
        }
        EXPECT_EQ(writer.process->stop(), 0) << writer.process->errors();
    }
    const auto after = titles_in(config.db_path);
    {
        Db check(config.db_path);
        EXPECT_EQ(check.scalar("SELECT COUNT(*) FROM pragma_quick_check WHERE quick_check != 'ok'"),
                  0)
            << "the restored library is damaged";
    }
    // What reached the damaged library before the restore is in the files kept aside, read where
    // they stand together again.
    TempFolder reading;
    for (const auto& name : testing::names_in(dir.path())) {
        if (name.starts_with("prompts.db.") && name.ends_with(".damaged")) {
            std::filesystem::copy_file(dir / name, reading / "aside.db");
        } else if (name.starts_with("prompts.db-wal.") && name.ends_with(".damaged")) {
            std::filesystem::copy_file(dir / name, reading / "aside.db-wal");
        }
    }
    ASSERT_TRUE(std::filesystem::exists(reading / "aside.db")) << "nothing was kept aside";
    const auto aside = titles_in(reading / "aside.db");

    for (const auto& title : in_snapshot) EXPECT_EQ(library.count(title), 1u) << title;
    for (const auto& title : library) {
        EXPECT_TRUE(in_snapshot.count(title) || title.starts_with("writer "))
            << "the damaged library's " << title << " is in the restored one";
    }
    for (const auto& writer : writers) {
        for (const auto& title : writer.committed) {
            EXPECT_EQ(after.count(title) + aside.count(title), 1u)
                << title << " was committed, and is in neither the library nor the files aside";
        }
    }
}

}  // namespace
}  // namespace qv::backup

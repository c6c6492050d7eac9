/*
 * Checks that messages of the backup code reach the real standard error once log_backup_events has
 * been called. Descriptor 2 is replaced by a pipe, and the reader polls it, because the scheduler
 * works on other threads and its failure comes at no fixed time. One test makes a snapshot fail
 * through a file size limit; the other gives verify_or_restore a file that is not a database.
 */
#include "app/startup/backup_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include "backup/restore.h"
#include "backup/scheduler.h"
#include "base/diag.h"
#include "temp_folder.h"

namespace qv::startup {
namespace {

// Standard error, taken over by a pipe while this lives.
class StderrCapture {
  public:
    StderrCapture() {
        if (::pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        // Keeps the real standard error open under another number, so that the destructor can put
        // it back.
        saved_ = ::dup(2);
        ::dup2(fds_[1], 2);
    }
    ~StderrCapture() {
        ::dup2(saved_, 2);
        ::close(saved_);
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    // What was written, once `done` holds or 20 s have passed.
    template <typename Done>
    std::string read_until(Done done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done(text_) && std::chrono::steady_clock::now() < until) {
            pollfd ready{fds_[0], POLLIN, 0};
            // Zero means 100 ms without output and -1 an error or an interrupted call. Both go
            // back to the loop's conditions, so a pipe that stays silent is given up at the
            // deadline.
            if (::poll(&ready, 1, 100) <= 0) continue;
            char buffer[4096];
            ssize_t got = ::read(fds_[0], buffer, sizeof buffer);
            // One read may bring only part of a line, so the pieces gather in text_ and `done`
            // judges all of it, including what earlier calls read.
            if (got > 0) text_.append(buffer, static_cast<std::size_t>(got));
        }
        return text_;
    }

  private:
    int fds_[2] = {-1, -1};
    int saved_ = -1;
    std::string text_;
};

// Files of this process may not grow past `bytes` while this lives: a full disk, as the file
// layer reports it (writes past the limit fail with EFBIG instead of raising SIGXFSZ).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Comes before the limit is set, because the signal's default action would end the process
        // at the first write past it.
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limited = saved_;
        // Only the soft limit is lowered; the hard one stays, so the destructor can raise the soft
        // limit again without privileges.
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

  private:
    rlimit saved_{};
};

void make_library(const std::filesystem::path& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // 500 rows of 500 random bytes, each stored as 1000 hex digits, give about 500,000 characters
    // of content.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE prompts (id TEXT PRIMARY KEY, content TEXT);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < 500) INSERT INTO prompts SELECT i, hex(randomblob(500)) "
                           "FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

bool has_line_starting(const std::string& text, const std::string& start) {
    // Matches at the very start or right after a newline, so the same words in the middle of a
    // line do not count.
    return text.starts_with(start) || text.find("\n" + start) != std::string::npos;
}

class BackupLogTest : public ::testing::Test {
  protected:
    // The receiver is not owned by the fixture and would otherwise stay in place for later tests.
    ~BackupLogTest() override { diag::clear_receiver(); }

    testing::TempFolder dir;
    backup::BackupConfig config{dir / "prompts.db", dir / "backups", std::chrono::hours(1), 3};
};

TEST_F(BackupLogTest, ASnapshotThatFailsOnAFullDiskIsWrittenToStandardError) {
    // Built before the limit applies, since the library itself is far larger than 64 KiB.
    make_library(config.db_path);
    std::filesystem::create_directories(config.backup_dir);
    log_backup_events();
    StderrCapture err;
    std::string text;
    {
        FileSizeLimit full(64 * 1024);  // the library is some 500 KiB
        asio::io_context io;
        asio::thread_pool pool(1);
        auto work = asio::make_work_guard(io);
        std::thread runner([&] { io.run(); });
        backup::run_backup_scheduler(io, pool, config);
        text =
            err.read_until([](const std::string& t) { return t.find('\n') != std::string::npos; });
        // The work guard would keep io.run going, so the loop is stopped by hand before the join.
        // Thread and pool both end inside this block, while the limit still holds.
        io.stop();
        runner.join();
        pool.join();
    }
    ASSERT_TRUE(has_line_starting(text, "backup failed: ")) << text;
    // The cause, as the engine gives it, on the same line.
    EXPECT_NE(text.find("disk I/O error"), std::string::npos) << text;
}

TEST_F(BackupLogTest, ADamagedLibraryIsWrittenToStandardErrorAndOtherTargetsAreNot) {
    { std::ofstream(config.db_path) << std::string(8192, 'g'); }
    log_backup_events();
    StderrCapture err;
    EXPECT_FALSE(backup::verify_or_restore(config));
    // Diagnostics of other parts stay silent.
    diag::error("hotkey::windows", "not ours");
    // Serves as an end marker: the hotkey message was sent before it, so once "last" has arrived,
    // the full comparison below also proves that the other one was dropped.
    diag::error("backup", "last");
    const std::string text =
        err.read_until([](const std::string& t) { return t.find("last\n") != std::string::npos; });
    EXPECT_EQ(text, "database corrupt: file is not a database; attempting restore\nlast\n");
}

}  // namespace
}  // namespace qv::startup

/*
 * Tests the SQLite wrapper on real files: opening connections, the errors it reports, which result
 * codes count as busy, and copying a database while others use it. The copy tests pair a source
 * connection with a competing writer, either in this process or in a child process. They check
 * that a copy waits for a lock, gives up after a limit, ends despite steady writes, and reports
 * other failures at once by their own code.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "base/sqlite/connection.h"
#include "base/sqlite/online_copy.h"
#include "base/sqlite/statement.h"
#include "child_process.h"
#include "temp_folder.h"

namespace qv::sqlite {
namespace {

using namespace std::string_literals;

// The assertion returns only from this helper, so a failed statement marks the test as failed but
// the caller carries on.
void run(const Connection& connection, const char* sql) {
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(connection.get(), sql, nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : sql);
}

std::int64_t count_rows(const Connection& connection) {
    auto statement = prepare(connection.get(), "SELECT COUNT(*) FROM t");
    // No real count is negative, so -1 makes comparisons in the callers fail.
    if (!statement || sqlite3_step(statement->get()) != SQLITE_ROW) return -1;
    return sqlite3_column_int64(statement->get(), 0);
}

Connection opened(const std::filesystem::path& path, int flags = kOpenFlags) {
    auto connection = open(path, flags);
    // Throws because a function returning a connection can't use ASSERT; the test framework
    // reports the exception as a failure.
    if (!connection) throw std::runtime_error(connection.error().message);
    return std::move(*connection);
}

TEST(SqliteOpen, APathIsAlwaysAFileName) {
    testing::TempFolder dir;
    // The s suffix keeps the NUL in the path. Passed on as a C string the name would end there and
    // a file "a" would be created, which the last check rules out.
    auto refused = open(dir.path().string() + "/a\0b.db"s);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().path_refused());
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(refused.error().message.rfind("Invalid database path: \"", 0), 0u)
        << refused.error().message;
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));

    // A relative "file:" path names a file in the current folder, never a URI with options.
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    auto uri_like = open("file:x.db?mode=memory");
    // The current folder belongs to the whole process, so it is restored before any assertion can
    // leave the test.
    std::filesystem::current_path(before);
    ASSERT_TRUE(uri_like) << uri_like.error().message;
    run(*uri_like, "CREATE TABLE t(x)");
    EXPECT_TRUE(std::filesystem::exists(dir / "file:x.db?mode=memory"));
}

TEST(SqliteOpen, FailuresCarrySqlitesCodeAndMessage) {
    testing::TempFolder dir;
    // Without the create flag a missing file is an error instead of a new empty database.
    auto missing = open(dir / "none.db", SQLITE_OPEN_READWRITE);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code(), SQLITE_CANTOPEN);
    EXPECT_FALSE(missing.error().path_refused());
    EXPECT_EQ(missing.error().message, "unable to open database file");

    auto connection = opened(dir / "a.db");
    auto bad = prepare(connection.get(), "SELEC 1");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().code(), SQLITE_ERROR);
    EXPECT_EQ(bad.error().message, "near \"SELEC\": syntax error");
}

// Extended codes must be recognized along with the plain ones. SQLITE_IOERR_LOCK stays out despite
// its name, because it is an I/O error and not a lock held by someone else.
TEST(SqliteBusy, EveryFormOfBusyOrLockedAndNothingElse) {
    for (int rc : {SQLITE_BUSY, SQLITE_BUSY_SNAPSHOT, SQLITE_BUSY_RECOVERY, SQLITE_LOCKED,
                   SQLITE_LOCKED_SHAREDCACHE}) {
        EXPECT_TRUE(is_busy(rc)) << rc;
    }
    for (int rc : {SQLITE_OK, SQLITE_DONE, SQLITE_IOERR, SQLITE_IOERR_LOCK, SQLITE_READONLY,
                   SQLITE_CORRUPT}) {
        EXPECT_FALSE(is_busy(rc)) << rc;
    }
}

TEST(SqliteOnlineCopy, WaitsOutAWriterThatHoldsTheSourceThenCopiesEverything) {
    testing::TempFolder dir;
    auto source = opened(dir / "source.db");
    run(source,
        "CREATE TABLE t(x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
        "FROM n WHERE i < 3000) INSERT INTO t SELECT randomblob(200) FROM n;");
    auto writer = opened(dir / "source.db");
    // In the default journal mode an exclusive transaction shuts out readers too, so the copy
    // can't start reading until the commit.
    run(writer, "BEGIN EXCLUSIVE; INSERT INTO t VALUES (1);");  // the copy meets SQLITE_BUSY
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        run(writer, "COMMIT");
    });

    auto target = opened(dir / "copy.db");
    auto copied = copy_database(source.get(), target.get());
    // Joined before any assertion, since leaving the test with a joinable thread would end the
    // program.
    release.join();
    ASSERT_TRUE(copied) << copied.error().message;
    // The 3000 generated rows plus the writer's one, which is committed before the copy can read.
    EXPECT_EQ(count_rows(target), 3001);
}

// A writer that commits between every two steps restarts the copy each time; the copy still ends
// while the writer goes on, and holds a state the source had. The writer is another process, as
// another program would be, and a second connection of this one (SQLite shares its locks within a
// process).
TEST(SqliteOnlineCopy, EndsWhileAnotherConnectionKeepsWriting) {
    // About 20 MB of rows, enough to keep the copy busy while commits arrive; WAL mode lets it
    // read while another connection writes.
    const auto fill = [](const std::filesystem::path& path) {
        auto source = opened(path);
        run(source,
            "PRAGMA journal_mode=WAL; CREATE TABLE t(x); WITH RECURSIVE n(i) AS (SELECT 1 UNION "
            "ALL "
            "SELECT i + 1 FROM n WHERE i < 20000) INSERT INTO t SELECT randomblob(1000) FROM n;");
    };
    const auto expect_whole = [](const Connection& target) {
        // The number of rows added by the writer before the copied state is a matter of timing, so
        // only the initial 20000 are certain.
        EXPECT_GE(count_rows(target), 20000);
        auto check = prepare(target.get(), "PRAGMA integrity_check");
        ASSERT_TRUE(check && sqlite3_step(check->get()) == SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check->get(), 0)), "ok");
    };
    {
        SCOPED_TRACE("another process");
        testing::TempFolder dir;
        fill(dir / "source.db");
        testing::ChildProcess writer(
            QV_SQLITE_WRITER,
            {(dir / "source.db").string(), "write", "INSERT INTO t VALUES (randomblob(100))", "0"},
            dir / "writer.err");
        // Waits for the first reported write, so the copy does not start against an idle source.
        ASSERT_TRUE(writer.read_until("ok ", std::chrono::seconds(30)))
            << "the writer wrote nothing: " << writer.errors();
        auto source = opened(dir / "source.db");
        auto target = opened(dir / "copy.db");
        auto copied = copy_database(source.get(), target.get());
        // Expects rather than asserts, so the child process is still stopped below when this
        // fails.
        EXPECT_TRUE(writer.read_until("ok ", std::chrono::seconds(30)))
            << "the copy ended only once the writer had stopped";
        EXPECT_EQ(writer.stop(), 0) << writer.errors();
        ASSERT_TRUE(copied) << copied.error().message;
        expect_whole(target);
    }
    SCOPED_TRACE("a connection of this process");
    testing::TempFolder dir;
    fill(dir / "source.db");
    auto source = opened(dir / "source.db");
    std::atomic<bool> copied_while_writing{false};
    std::atomic<bool> done{false};
    std::atomic<int> writes{0};
    std::thread writer([&] {
        auto other = opened(dir / "source.db");
        // Bounds the test: if the copy can't finish during the writes, the writer gives up after
        // 60 seconds, the copy can then end, and the flag stays false.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done && std::chrono::steady_clock::now() < deadline) {
            run(other, "INSERT INTO t VALUES (randomblob(100))");
            ++writes;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        copied_while_writing = done.load();
    });
    while (writes == 0) std::this_thread::yield();

    auto target = opened(dir / "copy.db");
    auto copied = copy_database(source.get(), target.get());
    // Set before joining, as the writer would otherwise run on until its deadline.
    done = true;
    writer.join();
    ASSERT_TRUE(copied) << copied.error().message;
    EXPECT_TRUE(copied_while_writing) << "the copy ended only once the writer had stopped";
    expect_whole(target);
}

TEST(SqliteOnlineCopy, ASourceLockedPastTheLimitEndsTheCopySayingItGaveUp) {
    testing::TempFolder dir;
    auto source = opened(dir / "source.db");
    run(source, "CREATE TABLE t(x); INSERT INTO t VALUES (1);");
    auto writer = opened(dir / "source.db");
    run(writer, "BEGIN EXCLUSIVE; INSERT INTO t VALUES (2);");

    auto target = opened(dir / "copy.db");
    // The limit of 200 ms shows up in the expected message as 0.2 s.
    auto copied = copy_database(source.get(), target.get(), std::chrono::milliseconds(200));
    // Releases the lock only after the copy has returned, so no retry could have succeeded.
    run(writer, "COMMIT");
    ASSERT_FALSE(copied);
    EXPECT_TRUE(is_busy(copied.error().extended_code)) << copied.error().extended_code;
    // Only the beginning is compared; SQLite's own message follows the colon.
    EXPECT_EQ(copied.error().message.rfind("the copy gave up after the database was locked for "
                                           "0.2 s: ",
                                           0),
              0u)
        << copied.error().message;
}

TEST(SqliteOnlineCopy, AFailureOtherThanALockEndsTheCopyWithItsMessage) {
    testing::TempFolder dir;
    auto source = opened(dir / "source.db");
    run(source, "CREATE TABLE t(x); INSERT INTO t VALUES (1);");
    // Creates the file and closes it again at the end of the statement, because a read-only open
    // can't create one.
    opened(dir / "copy.db");
    auto read_only = opened(dir / "copy.db", SQLITE_OPEN_READONLY);
    auto copied = copy_database(source.get(), read_only.get());
    ASSERT_FALSE(copied);
    // A target that can't be written is no lock, so its own code comes back instead of the text
    // about giving up.
    EXPECT_EQ(copied.error().code(), SQLITE_READONLY);
    EXPECT_FALSE(copied.error().message.empty());
}

}  // namespace
}  // namespace qv::sqlite

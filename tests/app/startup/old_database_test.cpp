/*
 * Checks the copy of a library from its old place to a new one: should_copy_old_database decides
 * whether one is due, and copy_old_database makes it or returns the error text. The tests use real
 * files, because committed rows may sit in SQLite's write-ahead log, where a plain copy of the
 * main file would miss them.
 */
#include "app/startup/old_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <fstream>

namespace qv::startup {
namespace {

class OldDatabase : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name keep parallel runs apart; whatever an earlier run left under
        // the same name is removed next.
        dir_ = std::filesystem::temp_directory_path() /
               ("qv-old-db-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "data");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    static void exec(sqlite3* db, const char* sql) {
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
    }
    static int count_rows(const std::filesystem::path& path) {
        sqlite3* db = nullptr;
        // Opening read-only makes a missing file an error instead of creating an empty database.
        // Any failure leaves rows at -1, which no real count can equal.
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        int rows = -1;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM prompts", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            rows = sqlite3_column_int(statement, 0);
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return rows;
    }
    std::filesystem::path dir_;
};

TEST_F(OldDatabase, CopyKeepsCommittedDataStillInTheWriteAheadLog) {
    auto old_path = dir_ / "prompts.db";
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(old_path.c_str(), &writer), SQLITE_OK);
    // With wal_autocheckpoint at 0, commits do not move the log's pages into prompts.db.
    exec(writer,
         "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
         "CREATE TABLE prompts (id TEXT); INSERT INTO prompts VALUES ('a'), ('b');");
    // The writer stays open, so both rows live only in prompts.db-wal.
    ASSERT_GT(std::filesystem::file_size(dir_ / "prompts.db-wal"), 0u);

    auto db_path = dir_ / "data" / "prompts.db";
    ASSERT_TRUE(should_copy_old_database(old_path, db_path));
    auto copied = copy_old_database(old_path, db_path);
    ASSERT_TRUE(copied) << copied.error();
    // Closed only after the copy: closing the last connection moves the log into prompts.db, and
    // then even a copy of that file alone would hold both rows.
    sqlite3_close(writer);
    EXPECT_EQ(count_rows(db_path), 2);
    EXPECT_FALSE(should_copy_old_database(old_path, db_path));  // once
}

TEST_F(OldDatabase, CopiesOnlyIntoAnEmptyPlaceFromAnotherFile) {
    auto old_path = dir_ / "prompts.db";
    auto db_path = dir_ / "data" / "prompts.db";
    EXPECT_FALSE(should_copy_old_database(old_path, db_path));  // nothing to copy
    std::ofstream(old_path) << "x";
    // The extra dot makes the two paths differ as text, so comparing the strings as they stand
    // would not be enough.
    EXPECT_FALSE(should_copy_old_database(old_path, dir_ / "." / "prompts.db"));  // same file
    EXPECT_TRUE(should_copy_old_database(old_path, db_path));
    // Even an empty file at the destination counts as a library and blocks the copy.
    std::ofstream(db_path) << "";
    EXPECT_FALSE(should_copy_old_database(old_path, db_path));  // one is already there
}

TEST_F(OldDatabase, AFailedCopyLeavesNothingBehind) {
    auto old_path = dir_ / "prompts.db";
    std::ofstream(old_path) << std::string(4096, 'x');  // not a database
    auto db_path = dir_ / "data" / "prompts.db";
    auto copied = copy_old_database(old_path, db_path);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), "file is not a database");
    // A file left here would make should_copy_old_database answer false from then on, and the copy
    // would not be tried again.
    EXPECT_FALSE(std::filesystem::exists(db_path));
}

}  // namespace
}  // namespace qv::startup

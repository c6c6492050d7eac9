/*
 * Builds small SQLite files in a temporary folder and checks what verify_database and
 * check_database say about them. The inputs run from odd schemas through an absent file to
 * garbage, truncated and inconsistent files. Both calls judge the same file, but check_database
 * wraps the error in a structure that also carries a damaged flag, so its text sits one level
 * deeper, at error().error.
 */
#include "backup/verify.h"

#include <gtest/gtest.h>

#include <fstream>

#include "library_fixture.h"

namespace qv::backup {
namespace {

using testing::Db;
using testing::TempFolder;

TEST(VerifyDatabaseTest, OnlyATableNamedPromptsCounts) {
    struct Case {
        const char* schema;
        bool sound;
    };
    // Views, indexes and triggers share SQLite's schema table with tables, so a lookup by name
    // alone would accept the last three cases. "Prompts" fails because the match is
    // case-sensitive, although SQL itself would resolve either spelling.
    const Case cases[] = {
        {"CREATE TABLE prompts (id TEXT)", true},
        {"CREATE TABLE other (id TEXT)", false},
        {"CREATE TABLE Prompts (id TEXT)", false},
        {"CREATE TABLE other (id TEXT); CREATE VIEW prompts AS SELECT * FROM other", false},
        {"CREATE TABLE other (id TEXT); CREATE INDEX prompts ON other(id)", false},
        {"CREATE TABLE other (id TEXT); CREATE TRIGGER prompts AFTER INSERT ON other BEGIN "
         "SELECT 1; END",
         false},
    };
    TempFolder dir;
    int n = 0;
    for (const auto& c : cases) {
        // A fresh file per case (db0, db1 and so on) keeps an earlier schema from leaking into the
        // next one.
        const auto file = dir / ("db" + std::to_string(n++));
        Db(file).exec(c.schema);
        const auto verified = verify_database(file);
        if (c.sound) {
            EXPECT_TRUE(verified) << c.schema;
        } else {
            ASSERT_FALSE(verified) << c.schema;
            EXPECT_EQ(verified.error(), BackupError::own("prompts table missing"));
            EXPECT_TRUE(check_database(file).error().damaged);
        }
    }
}

TEST(VerifyDatabaseTest, MissingFileIsCreatedEmptyAndFails) {
    TempFolder dir;
    const auto file = dir / "absent.db";
    EXPECT_EQ(verify_database(file).error().message, "prompts table missing");
    // Opening creates the file, but SQLite writes no page until something is stored, hence the
    // size of 0.
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
}

TEST(VerifyDatabaseTest, DamagedFilesFailWithTheEnginesFinding) {
    TempFolder dir;
    const auto garbage = dir / "garbage.db";
    testing::write_bytes(garbage, std::string(8192, 'g'));
    const auto not_db = check_database(garbage);
    ASSERT_FALSE(not_db);
    EXPECT_EQ(not_db.error().error.message, "file is not a database");
    EXPECT_TRUE(not_db.error().damaged);

    const auto truncated = dir / "truncated.db";
    testing::make_library(truncated, {.rows = 200, .content_bytes = 500, .wal = false});
    // The header at the front survives the cut, so the file still passes as a database and the
    // failure comes from the missing pages instead.
    std::filesystem::resize_file(truncated, std::filesystem::file_size(truncated) / 2);
    const auto cut = check_database(truncated);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().error.message, "database disk image is malformed");
    EXPECT_TRUE(cut.error().damaged);
}

TEST(VerifyDatabaseTest, IntegrityFindingIsTheEnginesFirstRowAsWritten) {
    TempFolder dir;
    const auto file = dir / "freelist.db";
    testing::make_library(file, {.rows = 200, .content_bytes = 500, .wal = false});
    Db(file).exec("DELETE FROM prompts WHERE rowid > 20");
    // Forget the free pages: the check then reports every one of them as never used.
    {
        // Opening for both input and output keeps the existing bytes; output alone would truncate
        // the file.
        std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
        // The SQLite header keeps the first free-list page at offset 32 and the free page count at
        // 36, four bytes each.
        f.seekp(32);
        f.write("\0\0\0\0\0\0\0\0", 8);
    }
    std::vector<std::string> rows;  // what the engine itself reports
    {
        Db db(file);
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db.get(), "PRAGMA quick_check", -1, &stmt, nullptr),
                  SQLITE_OK);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // The text pointer is valid only until the next step, so it is copied into a string
            // here.
            rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
        sqlite3_finalize(stmt);
    }
    ASSERT_FALSE(rows.empty());
    // The line break inside the row shows that one row can hold several findings; the expected
    // message below carries it unchanged.
    ASSERT_NE(rows.front().find("is never used\n"), std::string::npos) << rows.front();

    const auto checked = check_database(file);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().error, BackupError::own("integrity check failed: " + rows.front()));
    EXPECT_TRUE(checked.error().damaged);
}

}  // namespace
}  // namespace qv::backup

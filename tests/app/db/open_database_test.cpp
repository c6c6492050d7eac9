// Opening a library file: pragmas, schema, schema version, and files that cannot be opened.
#include "app/db/open_database.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/db/schema.h"
#include "app/db/transaction.h"
#include "db_test_support.h"

namespace qv::db {
namespace {

using testing::integer_of;
using testing::LogCapture;
using testing::rows_of;
using testing::TempFolder;

// The schema objects of our own (SQLite's internal tables and automatic indexes left out).
std::vector<std::string> schema_of(Database& db) {
    // Descending type puts tables before indexes, and rowid keeps the order of creation within
    // each, so the result can be compared as a plain list. The sql column is the stored statement
    // text, so a change of wording or spacing in the schema shows up too.
    return rows_of(db,
                   "SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
                   "ORDER BY type DESC, rowid");
}

TEST(OpenDatabase, CreatesAFreshLibraryWithTheFullSchemaAndTuning) {
    TempFolder dir;
    LogCapture log;
    auto db = open_database(dir / "prompts.db");
    ASSERT_TRUE(db) << db.error().text();

    EXPECT_EQ(
        schema_of(*db),
        (std::vector<std::string>{
            "table|prompts|CREATE TABLE prompts (id TEXT PRIMARY KEY, title TEXT NOT NULL, "
            "content TEXT NOT NULL, category TEXT, favorite BOOLEAN DEFAULT FALSE, "
            "usage_count INTEGER DEFAULT 0, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, "
            "version_seq INTEGER NOT NULL DEFAULT 0)",
            "table|tags|CREATE TABLE tags (name TEXT PRIMARY KEY NOT NULL)",
            "table|categories|CREATE TABLE categories (name TEXT PRIMARY KEY NOT NULL)",
            "table|prompt_tags|CREATE TABLE prompt_tags (prompt_id TEXT NOT NULL REFERENCES "
            "prompts(id) ON DELETE CASCADE, tag_name TEXT NOT NULL REFERENCES tags(name) ON "
            "UPDATE CASCADE ON DELETE CASCADE, PRIMARY KEY (prompt_id, tag_name))",
            "table|prompt_versions|CREATE TABLE prompt_versions (id INTEGER PRIMARY KEY "
            "AUTOINCREMENT, prompt_id TEXT NOT NULL REFERENCES prompts(id) ON DELETE CASCADE, "
            "version_number INTEGER NOT NULL, title TEXT NOT NULL, content TEXT NOT NULL, "
            "category TEXT, tags TEXT NOT NULL DEFAULT '[]', created_at TEXT NOT NULL, "
            "UNIQUE (prompt_id, version_number))",
            "index|idx_prompts_updated_at|CREATE INDEX idx_prompts_updated_at ON "
            "prompts(updated_at)",
            "index|idx_prompts_favorite|CREATE INDEX idx_prompts_favorite ON prompts(favorite)",
            "index|idx_prompts_category|CREATE INDEX idx_prompts_category ON prompts(category)",
            "index|idx_prompt_tags_tag|CREATE INDEX idx_prompt_tags_tag ON prompt_tags(tag_name)",
        }));
    // A new file gets the current version at once, without passing through the migration: the log
    // stays empty and no safety copy appears.
    EXPECT_EQ(integer_of(*db, "PRAGMA user_version"), 2);
    EXPECT_EQ(testing::text_of(*db, "PRAGMA journal_mode"), "wal");
    // Read over the connection that open_database() returned, because most of these settings
    // belong to a connection and not to the file. A negative cache_size counts KiB, so -65536 is
    // 64 MiB; mmap_size is in bytes (128 MiB) and busy_timeout in milliseconds.
    const std::pair<const char*, std::int64_t> tuning[] = {
        {"PRAGMA synchronous", 1},           {"PRAGMA temp_store", 2},
        {"PRAGMA mmap_size", 134217728},     {"PRAGMA cache_size", -65536},
        {"PRAGMA wal_autocheckpoint", 1000}, {"PRAGMA journal_size_limit", 67108864},
        {"PRAGMA foreign_keys", 1},          {"PRAGMA busy_timeout", 5000},
    };
    for (const auto& [pragma, value] : tuning) EXPECT_EQ(integer_of(*db, pragma), value) << pragma;

    // Checked while the connection is open, since SQLite normally deletes the log when the last
    // connection closes.
    EXPECT_TRUE(std::filesystem::exists(dir / "prompts.db-wal"));
    EXPECT_FALSE(std::filesystem::exists(dir / "prompts.pre-v1.db"));
    EXPECT_TRUE(log.lines().empty());
}

TEST(OpenDatabase, ReopeningChangesNothing) {
    TempFolder dir;
    std::vector<std::string> first;
    {
        // The block closes the first connection, so the second opening is a real reopening. The
        // tag row would reveal a schema that had been dropped and built again.
        auto db = open_database(dir / "prompts.db");
        ASSERT_TRUE(db);
        testing::run(*db, "INSERT INTO tags (name) VALUES ('kept')");
        first = schema_of(*db);
    }
    LogCapture log;
    auto db = open_database(dir / "prompts.db");
    ASSERT_TRUE(db) << db.error().text();
    EXPECT_EQ(schema_of(*db), first);
    EXPECT_EQ(rows_of(*db, "SELECT name FROM tags"), std::vector<std::string>{"kept"});
    EXPECT_TRUE(log.lines().empty());
}

TEST(OpenDatabase, SettingsTableExistsOnlyOnceEnsured) {
    TempFolder dir;
    auto db = open_database(dir / "prompts.db");
    ASSERT_TRUE(db);
    constexpr const char* kCount =
        "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='settings'";
    // Opening alone must not create the table. The count of 1 after two calls shows that the
    // second call found the table and left it.
    EXPECT_EQ(integer_of(*db, kCount), 0);
    ASSERT_TRUE(ensure_settings_table(*db));
    ASSERT_TRUE(ensure_settings_table(*db));  // again: no error
    EXPECT_EQ(integer_of(*db, kCount), 1);
    EXPECT_EQ(testing::text_of(*db, "SELECT sql FROM sqlite_master WHERE name = 'settings'"),
              "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL, "
              "updated_at TEXT NOT NULL)");
}

TEST(OpenDatabase, FailsOnAFileThatIsNotADatabaseAndLeavesItAlone) {
    TempFolder dir;
    const auto path = dir / "prompts.db";
    const std::string junk = "these are notes, not a library\n";
    // The stream is a temporary, so the text is flushed and the file closed before open_database()
    // reads it.
    std::ofstream(path) << junk;

    auto db = open_database(path);
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error().kind(), DbError::Kind::Sqlite);
    EXPECT_EQ(db.error().code(), 26);  // SQLITE_NOTADB
    EXPECT_EQ(db.error().text(), "file is not a database");
    EXPECT_EQ(db.error().debug_text(),
              "SqliteFailure { code: 26, extended_code: 26, message: \"file is not a database\" }");

    // The failed opening must not have written anything, such as a database header or a changed
    // journal mode, over the user's file.
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), junk);
}

TEST(OpenDatabase, FailsWhenTheFolderIsMissing) {
    TempFolder dir;
    // SQLite creates a missing file but not a missing folder, and open_database() does not create
    // one either.
    auto db = open_database(dir / "missing" / "prompts.db");
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error().text(), "unable to open database file");
    EXPECT_EQ(db.error().code(), 14);  // SQLITE_CANTOPEN
}

TEST(OpenDatabase, RefusesAPathWithANulCharacter) {
    TempFolder dir;
    // The explicit length 2 keeps the NUL and the "b"; built from the bare literal, the string
    // would end at the NUL and be empty.
    auto db = open_database(std::filesystem::path((dir / "a").string() + std::string("\0b", 2)));
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error().kind(), DbError::Kind::InvalidPath);
    // A C interface reads the path only up to the NUL and would open "a" instead. That no such
    // file exists shows the path was refused before it got that far.
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));
}

// Another program's restore renames a sound copy over the library while this connection holds it:
// nothing is written into the old file after that, not even a transaction begun before, and every
// statement says why.
TEST(OpenDatabase, AConnectionWhoseLibraryWasReplacedWritesNothingMoreIntoTheOldFile) {
    struct Case {
        const char* what;
        bool begun_before;  // the transaction was open when the file was replaced
    };
    for (const Case& c :
         {Case{"a change after", false}, Case{"a transaction begun before", true}}) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const auto path = dir / "prompts.db";
        const std::string insert =
            "INSERT INTO prompts (id, title, content, created_at, updated_at) VALUES (?1, 't', "
            "'c', '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00')";
        auto db = open_database(path);
        ASSERT_TRUE(db) << db.error().text();
        ASSERT_TRUE(db->execute(insert, "before"));
        // Moves the row "before" out of the log into the main file and empties the log, so the old
        // file holds that row by itself.
        ASSERT_TRUE(db->execute_batch("PRAGMA wal_checkpoint(TRUNCATE)"));
        // The returned connection is a temporary that ends with this statement, so copy.db is
        // closed before it is renamed.
        ASSERT_TRUE(open_database(dir / "copy.db"));  // the restored library, with no prompts
        // As a restore does: the old file and its log kept aside, then the copy renamed over it.
        std::filesystem::create_hard_link(path, dir / "old.db");
        // SQLite finds these files by the database's name. Renamed along, they stay with old.db,
        // and the new file at the old path does not meet a log that belongs to another database.
        for (const char* side : {"-wal", "-shm"}) {
            std::filesystem::rename(path.string() + side, (dir / "old.db").string() + side);
        }

        // Declared outside the branch so that the transaction is still open when the file is
        // replaced; it stays empty in the other case.
        std::optional<Transaction> open;
        if (c.begun_before) {
            auto begun = Transaction::begin(*db);
            ASSERT_TRUE(begun);
            open.emplace(std::move(*begun));
            ASSERT_TRUE(db->execute(insert, "inside"));
        }
        // Still false after the hard link and the moved side files: only another file at the
        // library's own path counts as a replacement.
        EXPECT_FALSE(db->replaced());
        std::filesystem::rename(dir / "copy.db", path);
        EXPECT_TRUE(db->replaced());

        // Starts out as success. A change that wrongly goes through leaves it so, and the
        // assertion below then fails.
        std::expected<void, DbError> written;
        if (open) {
            written = open->commit();
        } else if (auto added = db->execute(insert, "after"); !added) {
            written = std::unexpected(added.error());
        }
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().text(), kLibraryReplacedText);
        // Even a statement that only reads is refused, and with the same text.
        EXPECT_EQ(db->prepare("SELECT 1").error().text(), kLibraryReplacedText);

        auto old = open_database(dir / "old.db");
        ASSERT_TRUE(old) << old.error().text();
        // Only "before" is there. The old file got neither "after" nor, from the open transaction,
        // "inside".
        EXPECT_EQ(integer_of(*old, "SELECT COUNT(*) FROM prompts"), 1);
        auto restored = open_database(path);
        ASSERT_TRUE(restored) << restored.error().text();
        // The restored library has no prompts either, so the refused change did not end up in the
        // new file.
        EXPECT_EQ(integer_of(*restored, "SELECT COUNT(*) FROM prompts"), 0);
    }
}

}  // namespace
}  // namespace qv::db

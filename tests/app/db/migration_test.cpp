// Older library files at start-up: the version-1 migration from the legacy layout, its safety
// copy, the schema-version rules and the version_seq addition.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/db/open_database.h"
#include "app/db/row_forms.h"
#include "app/db/transaction.h"
#include "base/debug_text.h"
#include "db_test_support.h"

namespace qv::db {
namespace {

using testing::integer_of;
using testing::LogCapture;
using testing::rows_of;
using testing::TempFolder;

// The prompts table before schema version 1, with its tags column and hidden registry rows.
constexpr std::string_view kLegacyLayout =
    "CREATE TABLE prompts (id TEXT PRIMARY KEY, title TEXT NOT NULL, content TEXT NOT NULL, "
    "category TEXT, tags TEXT, favorite BOOLEAN DEFAULT FALSE, usage_count INTEGER DEFAULT 0, "
    "created_at TEXT NOT NULL, updated_at TEXT NOT NULL);";

// Each row carries one case. The three tag entries of p1 come down to the single tag "a" once
// trimmed, emptied of blanks and made unique. h1 and h2 are hidden registry rows: they go, but the
// tag "hidden" and the category "Design" survive them. p3 and p4 only resemble such rows (prefix
// cut short, prefix in capitals) and must stay. The tags of p3, p4 and p5 are numbers, broken JSON
// and a mixed array, none of which yields a tag, so even the "b" of p5 is not taken over.
constexpr std::string_view kLegacyRows =
    "INSERT INTO prompts VALUES "
    "('p1', 'Alpha', 'first', ' Work ', '[\"a\", \" a \", \"\"]', 1, 4, "
    "  '2024-01-01T00:00:00+00:00', '2024-01-02T00:00:00+00:00'),"
    "('p2', 'Beta', 'second', NULL, NULL, 0, 0, "
    "  '2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00'),"
    "('h1', '_temp_tag_x', '', NULL, '[\"hidden\"]', 0, 0, "
    "  '2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00'),"
    "('h2', '_temp_category_Design', '', ' Design ', NULL, 0, 0, "
    "  '2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00'),"
    "('p3', '_temp_ta', 'prefix only', NULL, '[1, 2]', 0, 0, "
    "  '2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00'),"
    "('p4', '_TEMP_TAG_caps', 'capitals', NULL, 'not json', 0, 0, "
    "  '2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00'),"
    "('p5', 'Gamma', 'mixed', NULL, '[\"b\", 3]', 0, 0, "
    "  '2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00');";

// The connection is local, so it is gone when this returns and open_database() later meets a file
// that no one else holds. A file that cannot be opened throws; a statement that fails is recorded
// as a test failure inside run().
void make_file(const std::filesystem::path& path, std::string_view sql) {
    Database db = testing::open_plain(path);
    testing::run(db, sql);
}

std::string legacy_library(std::int64_t user_version) {
    return std::string(kLegacyLayout) + std::string(kLegacyRows) +
           "PRAGMA user_version = " + std::to_string(user_version) + ";";
}

// The log of migrating legacy_library(0), whose two hidden registry rows go; `copy_line` reports
// the safety copy.
std::vector<std::string> migration_log(std::string copy_line) {
    // The tests compare the whole vector, so order counts and one extra line fails them. The 2
    // stands for h1 and h2 of kLegacyRows.
    return {
        "Migrating database to schema v1 (normalising tags and categories)...",
        std::move(copy_line),
        "Removed 2 hidden registry rows",
        "Migration to v1 complete",
    };
}

// Two openings of one file: the first migrates and is checked table by table, then the safety copy
// is checked, and the second opening must find nothing left to do.
TEST(Migration, MigratesALegacyLibraryOnceKeepingItsRows) {
    TempFolder dir;
    const auto path = dir / "prompts.db";
    const auto copy = dir / "prompts.pre-v1.db";
    make_file(path, legacy_library(0));

    {
        // The capture starts before the opening, because the lines are written during it. The
        // block ends both the connection and the capture before the copy is read; the second
        // LogCapture further down needs this one gone, since they share one static list and the
        // destructor clears the sink.
        LogCapture log;
        auto db = open_database(path);
        ASSERT_TRUE(db) << db.error().text();
        EXPECT_EQ(log.lines(),
                  migration_log("Pre-migration snapshot written to " + debug_quote(copy.string())));
        // Ends at 2 and not 1: the same opening also adds version_seq, a step that writes no log
        // line of its own.
        EXPECT_EQ(integer_of(*db, "PRAGMA user_version"), 2);
        // The tags column is gone and version_seq stands last, so code that reads by position
        // would see different columns than in kLegacyLayout.
        EXPECT_EQ(
            rows_of(*db, "SELECT name FROM pragma_table_info('prompts')"),
            (std::vector<std::string>{"id", "title", "content", "category", "favorite",
                                      "usage_count", "created_at", "updated_at", "version_seq"}));
        // Rows intact (the stored category keeps its blanks), hidden rows gone.
        EXPECT_EQ(rows_of(*db,
                          "SELECT id, title, content, category, favorite, usage_count, created_at, "
                          "updated_at, version_seq FROM prompts ORDER BY id"),
                  (std::vector<std::string>{
                      "p1|Alpha|first| Work |1|4|2024-01-01T00:00:00+00:00|"
                      "2024-01-02T00:00:00+00:00|0",
                      "p2|Beta|second|NULL|0|0|2024-01-01T00:00:00+00:00|"
                      "2024-01-01T00:00:00+00:00|0",
                      "p3|_temp_ta|prefix only|NULL|0|0|2024-01-01T00:00:00+00:00|"
                      "2024-01-01T00:00:00+00:00|0",
                      "p4|_TEMP_TAG_caps|capitals|NULL|0|0|2024-01-01T00:00:00+00:00|"
                      "2024-01-01T00:00:00+00:00|0",
                      "p5|Gamma|mixed|NULL|0|0|2024-01-01T00:00:00+00:00|"
                      "2024-01-01T00:00:00+00:00|0",
                  }));
        // "a" appears once although p1 lists it twice, the second time with blanks. "hidden" comes
        // from h1, a row that no longer exists, so tags have to be gathered before the hidden rows
        // are deleted.
        EXPECT_EQ(rows_of(*db, "SELECT name FROM tags ORDER BY name"),
                  (std::vector<std::string>{"a", "hidden"}));
        // The names are trimmed here (" Work " becomes "Work") while the prompt row above still
        // holds the blanks; the two forms differ after a migration.
        EXPECT_EQ(rows_of(*db, "SELECT name FROM categories ORDER BY name"),
                  (std::vector<std::string>{"Design", "Work"}));
        // One link only: h1 had a tag as well, but its row is gone and so is any link to it.
        EXPECT_EQ(rows_of(*db, "SELECT prompt_id, tag_name FROM prompt_tags"),
                  std::vector<std::string>{"p1|a"});
        // Reads p1 through the shared column list and row reader, which shows that they find the
        // tags without the dropped column.
        auto alpha = db->query_row(
            "SELECT " + std::string(PROMPT_COLUMNS) + " FROM prompts p WHERE p.id = ?1",
            prompt_from_row, "p1");
        ASSERT_TRUE(alpha) << alpha.error().text();
        EXPECT_EQ(alpha->tags, std::vector<std::string>{"a"});
    }

    // The copy is the library as it was before the migration.
    {
        // Opened with open_plain() because open_database() would migrate the copy as well and
        // destroy what is being checked.
        Database before = testing::open_plain(copy);
        EXPECT_EQ(integer_of(before, "SELECT COUNT(*) FROM prompts"), 7);
        EXPECT_EQ(integer_of(before,
                             "SELECT COUNT(*) FROM pragma_table_info('prompts') "
                             "WHERE name = 'tags'"),
                  1);
    }

    // The copy from the first opening is deleted so that its absence afterwards proves the second
    // opening made no new one. The empty log proves the same for the migration itself.
    std::filesystem::remove(copy);
    LogCapture log;
    auto again = open_database(path);
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_EQ(integer_of(*again, "SELECT COUNT(*) FROM prompts"), 5);
}

// Whatever stands under the safety copy's name (a link to a file elsewhere or to nothing, a stale
// copy, an empty folder, a log or journal SQLite would read into the new copy) is removed, never
// written through, and the copy is the library as it was.
TEST(Migration, TheSafetyCopyIsMadeAfreshWhateverHadItsName) {
    // The defaults describe a link, so link cases set only `outside`. The others switch `link` off
    // and set either `in_the_way` or `beside`, which the loop tests in that order.
    struct Case {
        const char* what = "";
        // "-" means that the link's target is not created at all; an empty string means that the
        // target exists with no content, so the two need different marks.
        std::string outside = {};  // the content of the file a link at the copy's name leads to
        bool link = true;
        std::string in_the_way = {};  // an entry planted at the name instead: "stale", "folder"
        const char* beside = "";      // a side file planted beside the copy's name
    };
    // The bytes of a genuine SQLite file. They are read only after make_file() has let go of its
    // connection, and returned as a string because the scratch folder ends with the lambda.
    const std::string database = [] {
        TempFolder scratch;
        make_file(scratch / "outside.db",
                  "CREATE TABLE outside (x); INSERT INTO outside VALUES (1);");
        std::ifstream in(scratch / "outside.db", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // The real database is the case that could go wrong silently: SQLite can open and fill such a
    // target through the link, whereas it would refuse plain notes as not being a database.
    const Case cases[] = {
        {.what = "a link to another database", .outside = database},
        {.what = "a link to nothing", .outside = "-"},
        {.what = "a link to an empty file", .outside = ""},
        {.what = "a link to a file that is no database", .outside = "notes, not a database"},
        {.what = "a stale copy", .link = false, .in_the_way = "stale"},
        {.what = "an empty folder", .link = false, .in_the_way = "folder"},
        {.what = "a stale journal", .link = false, .beside = "-journal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two folders for each case, so that a file written through the link shows up outside the
        // data folder and nothing carries over to the next case.
        TempFolder dir, elsewhere;
        const auto path = dir / "prompts.db";
        const auto copy = dir / "prompts.pre-v1.db";
        const auto target = elsewhere / "target";
        make_file(path, legacy_library(0));
        if (c.link) {
            // For "-" no target is written and the link dangles, which create_symlink() allows.
            // Opening a dangling link for writing could create its target, and that is checked at
            // the end of the loop.
            if (c.outside != "-") std::ofstream(target, std::ios::binary) << c.outside;
            std::filesystem::create_symlink(target, copy);
        } else if (c.in_the_way == "stale") {
            std::ofstream(copy) << "an older copy";
        } else if (c.in_the_way == "folder") {
            std::filesystem::create_directory(copy);
        } else {
            // SQLite looks for a rollback journal under the database's name plus "-journal", so
            // this one would be taken to belong to the new copy if it were left in place.
            std::ofstream(copy.string() + c.beside) << std::string(4096, 'j');
        }

        LogCapture log;
        auto db = open_database(path);
        ASSERT_TRUE(db) << db.error().text();
        // The same four lines as in an undisturbed migration: clearing the name is not reported.
        EXPECT_EQ(log.lines(),
                  migration_log("Pre-migration snapshot written to " + debug_quote(copy.string())));
        EXPECT_EQ(integer_of(*db, "SELECT COUNT(*) FROM prompts"), 5);
        // symlink_status() looks at the entry itself. Following the link instead would report the
        // target's type, and a link left in place could pass as a regular file.
        const bool made_afresh =
            std::filesystem::is_regular_file(std::filesystem::symlink_status(copy));
        EXPECT_TRUE(made_afresh) << "the copy's name still holds what was planted there";
        // Guarded because open_plain() would follow a leftover link, or throw on a leftover
        // folder, and hide the clearer message above.
        if (made_afresh) {
            Database before = testing::open_plain(copy);
            EXPECT_EQ(integer_of(before, "SELECT COUNT(*) FROM prompts"), 7);
        }
        if (c.link && c.outside == "-") {
            EXPECT_FALSE(std::filesystem::exists(target)) << "created outside the data folder";
        } else if (c.link) {
            std::ifstream in(target, std::ios::binary);
            // Compared byte for byte, so even a change that leaves the target a readable database
            // is noticed.
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.outside)
                << "written through the link";
        }
    }
}

// No migration without its safety copy: where none can be made, the start stops and says why, and
// the library stays as it was.
TEST(Migration, ACopyThatCannotBeMadeStopsTheMigration) {
    // The counterpart of the empty-folder case above: a folder with content is not cleared away,
    // so the name stays taken and the opening has to fail.
    TempFolder dir;
    const auto path = dir / "prompts.db";
    const auto copy = dir / "prompts.pre-v1.db";
    make_file(path, legacy_library(0));
    std::filesystem::create_directories(copy / "kept");  // a folder with something in it

    LogCapture log;
    auto db = open_database(path);
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error().text(),
              "could not snapshot the database before migrating, so it was not migrated: cannot "
              "create " +
                  copy.string() + ": File exists");
    // Only the first line is there. The copy comes before any change to the rows, so the removal
    // line must not appear either.
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{
                  "Migrating database to schema v1 (normalising tags and categories)..."});
    EXPECT_TRUE(std::filesystem::exists(copy / "kept"));
    // Opened plainly so that the look at the file does not start another migration. Version 0
    // together with all 7 rows means that a later start can try again.
    Database after = testing::open_plain(path);
    EXPECT_EQ(integer_of(after, "PRAGMA user_version"), 0);
    EXPECT_EQ(integer_of(after, "SELECT COUNT(*) FROM prompts"), 7);
}

TEST(Migration, AFailedMigrationLeavesTheLegacyLibraryAsItWas) {
    TempFolder dir;
    const auto path = dir / "prompts.db";
    // An index on the tags column makes dropping the column fail, the last step before COMMIT.
    make_file(path, legacy_library(0) + "CREATE INDEX idx_legacy_tags ON prompts(tags);");

    LogCapture log;
    auto db = open_database(path);
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error().text(),
              "error in index idx_legacy_tags after drop column: no such column: tags");
    // The last line shows how far the run got: the hidden rows had already been deleted inside the
    // transaction. The count of 7 below therefore proves a rollback and not merely an early stop.
    EXPECT_EQ(log.lines().back(), "Removed 2 hidden registry rows");

    Database after = testing::open_plain(path);
    EXPECT_EQ(integer_of(after, "PRAGMA user_version"), 0);
    EXPECT_EQ(integer_of(after, "SELECT COUNT(*) FROM prompts"), 7);
    EXPECT_EQ(integer_of(after,
                         "SELECT COUNT(*) FROM pragma_table_info('prompts') "
                         "WHERE name = 'tags'"),
              1);
    // These three tables exist and are empty. integer_of() throws when a table is missing, so the
    // checks also show that the tables outlast the rollback while the names gathered into them do
    // not.
    EXPECT_EQ(integer_of(after, "SELECT COUNT(*) FROM tags"), 0);
    EXPECT_EQ(integer_of(after, "SELECT COUNT(*) FROM categories"), 0);
    EXPECT_EQ(integer_of(after, "SELECT COUNT(*) FROM prompt_tags"), 0);
}

// The v1 migration needs both version 0 and a tags column. Each case here lacks one of the two, so
// none may log, make a copy or lose a row.
TEST(Migration, SchemaVersionDecidesWhatHappens) {
    struct Case {
        const char* name;
        std::string sql;
        std::int64_t version_after;
        bool tags_column_after;
    };
    // Holds one row on purpose: SUM() over an empty table gives NULL, not the 0 expected at the
    // end of the loop.
    const std::string no_tags_layout =
        "CREATE TABLE prompts (id TEXT PRIMARY KEY, title TEXT NOT NULL, content TEXT NOT NULL, "
        "category TEXT, favorite BOOLEAN DEFAULT FALSE, usage_count INTEGER DEFAULT 0, "
        "created_at TEXT NOT NULL, updated_at TEXT NOT NULL);"
        "INSERT INTO prompts VALUES ('p1', 'T', 'C', NULL, 0, 0, '2024-01-01T00:00:00+00:00', "
        "'2024-01-01T00:00:00+00:00');";
    // Version 1 is raised to 2 but keeps its tags column, since the number alone says that the
    // migration is done. Version 3 is higher than 2 and must not be lowered.
    const Case cases[] = {
        {"version 0 without tags column", no_tags_layout, 2, false},
        {"version 1 with tags column", legacy_library(1), 2, true},
        {"version 3 with tags column", legacy_library(3), 3, true},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        const auto path = dir / "prompts.db";
        make_file(path, c.sql);
        // Counted over a connection that ends with the lambda, before open_database() runs: 1 row
        // in the first case, 7 in the other two.
        const std::int64_t rows_before = [&] {
            Database before = testing::open_plain(path);
            return integer_of(before, "SELECT COUNT(*) FROM prompts");
        }();

        LogCapture log;
        auto db = open_database(path);
        ASSERT_TRUE(db) << c.name << ": " << db.error().text();
        EXPECT_TRUE(log.lines().empty()) << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir / "prompts.pre-v1.db")) << c.name;
        EXPECT_EQ(integer_of(*db, "PRAGMA user_version"), c.version_after) << c.name;
        EXPECT_EQ(integer_of(*db, "SELECT COUNT(*) FROM prompts"), rows_before) << c.name;
        EXPECT_EQ(integer_of(*db,
                             "SELECT COUNT(*) FROM pragma_table_info('prompts') "
                             "WHERE name = 'tags'"),
                  c.tags_column_after ? 1 : 0)
            << c.name;
        // The query itself fails if version_seq is missing, so this also shows that the column is
        // added at version 3, where the version number stays as it was.
        EXPECT_EQ(integer_of(*db, "SELECT SUM(version_seq) FROM prompts"), 0) << c.name;
    }
}

TEST(Migration, VersionSeqStartsAboveStoredVersionNumbers) {
    TempFolder dir;
    const auto path = dir / "prompts.db";
    // Schema version 1 from before version_seq existed, with versions already kept.
    make_file(path,
              "CREATE TABLE prompts (id TEXT PRIMARY KEY, title TEXT NOT NULL, "
              "content TEXT NOT NULL, category TEXT, favorite BOOLEAN DEFAULT FALSE, "
              "usage_count INTEGER DEFAULT 0, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);"
              "CREATE TABLE prompt_versions (id INTEGER PRIMARY KEY AUTOINCREMENT, "
              "prompt_id TEXT NOT NULL REFERENCES prompts(id) ON DELETE CASCADE, "
              "version_number INTEGER NOT NULL, title TEXT NOT NULL, content TEXT NOT NULL, "
              "category TEXT, tags TEXT NOT NULL DEFAULT '[]', created_at TEXT NOT NULL, "
              "UNIQUE (prompt_id, version_number));"
              "INSERT INTO prompts VALUES "
              "('p1', 'T', 'C', NULL, 0, 0, '2024-01-01T00:00:00+00:00', "
              "'2024-01-01T00:00:00+00:00'),"
              "('p2', 'T', 'C', NULL, 0, 0, '2024-01-01T00:00:00+00:00', "
              "'2024-01-01T00:00:00+00:00'),"
              "('p3', 'T', 'C', NULL, 0, 0, '2024-01-01T00:00:00+00:00', "
              "'2024-01-01T00:00:00+00:00');"
              "INSERT INTO prompt_versions (prompt_id, version_number, title, content, created_at) "
              "VALUES ('p1', 1, 't', 'c', '2024-01-01T00:00:00+00:00'),"
              "('p1', 2, 't', 'c', '2024-01-01T00:00:00+00:00'),"
              "('p1', 3, 't', 'c', '2024-01-01T00:00:00+00:00'),"
              "('p2', 5, 't', 'c', '2024-01-01T00:00:00+00:00');"
              "PRAGMA user_version = 1;");

    auto db = open_database(path);
    ASSERT_TRUE(db) << db.error().text();
    // The start value is the highest stored number, not the count: p2 has a single version
    // numbered 5 and gets 5. p1 with 1, 2 and 3 gets 3, and p3 without versions gets 0.
    EXPECT_EQ(rows_of(*db, "SELECT id, version_seq FROM prompts ORDER BY id"),
              (std::vector<std::string>{"p1|3", "p2|5", "p3|0"}));

    // The next version of p1, numbered the way every snapshot numbers it.
    auto tx = Transaction::begin(*db);
    ASSERT_TRUE(tx);
    // Raise first, then read, both inside the transaction: 3 becomes 4, and 4 is the number the
    // new version takes.
    ASSERT_TRUE(
        db->execute("UPDATE prompts SET version_seq = version_seq + 1 WHERE id = ?1", "p1"));
    auto next = db->query_row(
        "SELECT version_seq FROM prompts WHERE id = ?1",
        [](const Row& row) { return row.integer_at(0); }, "p1");
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, 4);
    // UNIQUE (prompt_id, version_number) is the real check. Had version_seq started at 0, the
    // number would be 1, which p1 already has, and the insert would be refused.
    auto inserted = db->execute(
        "INSERT INTO prompt_versions (prompt_id, version_number, title, content, category, tags, "
        "created_at) VALUES (?1, ?2, 'T', 'C', NULL, '[]', '2024-01-01T00:00:00+00:00')",
        "p1", *next);
    ASSERT_TRUE(inserted) << inserted.error().text();
    ASSERT_TRUE(tx->commit());
    EXPECT_EQ(integer_of(*db, "PRAGMA user_version"), 2);
}

}  // namespace
}  // namespace qv::db

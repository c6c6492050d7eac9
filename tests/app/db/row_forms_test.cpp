// Row forms: Prompt, PromptVersion, name and legacy rows read by column name, strictly.
#include "app/db/row_forms.h"

#include <gtest/gtest.h>

#include "app/db/open_database.h"
#include "db_test_support.h"

namespace qv::db {
namespace {

using testing::TempFolder;

// A valid prompt row given as literals; a case replaces one column's expression.
struct Columns {
    // Each member is an SQL expression, not a value, so a text carries its own single quotes
    // inside the C++ string and a missing value is the bare word NULL. Swapping 7 for 1.0 or '1'
    // therefore changes the storage class SQLite hands to the reader.
    std::string id = "'p1'", title = "'Title'", content = "'Body'", category = "NULL",
                favorite = "1", usage_count = "7", created_at = "'2024-05-01T10:00:00+02:00'",
                updated_at = "'2024-05-02T00:00:00.123+00:00'", tags = "'[\"a\",\"b\"]'";
    // Deliberately not in PROMPT_COLUMNS order: the readers look columns up by name.
    std::string select() const {
        // The order here fixes the indices in the expected errors: tags 0, usage_count 1, id 2,
        // title 3, content 4, category 5, favorite 6, created_at 7, updated_at 8. Moving a column
        // means changing those texts too.
        return "SELECT " + tags + " AS tags, " + usage_count + " AS usage_count, " + id +
               " AS id, " + title + " AS title, " + content + " AS content, " + category +
               " AS category, " + favorite + " AS favorite, " + created_at + " AS created_at, " +
               updated_at + " AS updated_at";
    }
};

// Gives every case a new database file opened through open_database, so the tables the cases
// insert into come from there. A fatal failure in SetUp keeps the test body from running, which is
// why the bodies use db without checking it.
class RowFormsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto opened = open_database(dir / "prompts.db");
        ASSERT_TRUE(opened) << opened.error().text();
        db.emplace(std::move(*opened));
    }

    // The SELECT has no FROM, so it yields exactly one row without touching a table. That lets a
    // case feed the reader values a table constraint might refuse.
    std::expected<Prompt, DbError> read_prompt(const std::string& sql) {
        return db->query_row(sql, prompt_from_row);
    }

    std::expected<std::vector<Prompt>, DbError> list_prompts() {
        // The statement goes through PROMPT_COLUMNS and the alias p, so the real column list is
        // tested along with the reader. Newest update comes first.
        auto statement = db->prepare("SELECT " + std::string(PROMPT_COLUMNS) +
                                     " FROM prompts p ORDER BY p.updated_at DESC");
        if (!statement) return std::unexpected(statement.error());
        return collect_rows(*statement, prompt_from_row);
    }

    // Binds the one time text to both created_at and updated_at, so the argument also decides the
    // place of the row in list_prompts.
    void insert_prompt(std::string_view id, std::string_view created_at) {
        auto inserted = db->execute(
            "INSERT INTO prompts (id, title, content, category, favorite, usage_count, created_at, "
            "updated_at) VALUES (?1, 'T', 'C', NULL, 0, 0, ?2, ?2)",
            id, created_at);
        ASSERT_TRUE(inserted) << inserted.error().text();
    }

    // Members are destroyed in reverse order, so the database goes before the folder that holds
    // its file. Keep dir declared first.
    TempFolder dir;
    std::optional<Database> db;
};

TEST_F(RowFormsTest, ReadsAPromptByColumnNameAndConvertsTimesToUtc) {
    Columns c;
    // The blanks inside the quotes must come back unchanged: the reader does not trim a category.
    c.category = "' Work '";
    auto prompt = read_prompt(c.select());
    ASSERT_TRUE(prompt) << prompt.error().text();
    EXPECT_EQ(prompt->id, "p1");
    EXPECT_EQ(prompt->category, " Work ");
    EXPECT_EQ(prompt->tags, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(prompt->favorite);
    EXPECT_EQ(prompt->usage_count, 7);
    // 10:00 at +02:00 is 08:00 UTC. The JSON form ends in Z, while the stored form below ends in
    // +00:00 and keeps the .123 fraction.
    EXPECT_EQ(to_json_time_text(prompt->created_at), "2024-05-01T08:00:00Z");
    EXPECT_EQ(to_stored_time_text(prompt->updated_at), "2024-05-02T00:00:00.123+00:00");
}

TEST_F(RowFormsTest, TagsThatAreNotAJsonListOfTextsReadAsNoTags) {
    // One wrong element drops the whole list: '["a",null]' gives no tags rather than just "a".
    // None of these texts is an error, unlike a NULL in the column, which the next test covers.
    for (const char* tags : {"'[1,2]'", "'not json'", "'{\"a\":1}'", "'[\"a\",null]'", "'[]'"}) {
        Columns c;
        c.tags = tags;
        auto prompt = read_prompt(c.select());
        ASSERT_TRUE(prompt) << tags << ": " << prompt.error().text();
        EXPECT_TRUE(prompt->tags.empty()) << tags;
    }
}

TEST_F(RowFormsTest, TheFirstFailingStepDecidesThePromptRowError) {
    struct Case {
        // A pointer to member lets a table entry name the column to replace, so each case changes
        // one expression in an otherwise valid row.
        std::string Columns::*column;
        const char* value;
        const char* error;
    };
    // A wrong storage class is reported with the column's place in select(), such as 6 for
    // favorite. A time that is text but cannot be parsed is reported as type Text at index 0,
    // whatever its real place, so created_at shows 0 and not 7.
    const Case cases[] = {
        {&Columns::favorite, "NULL", "Invalid column type Null at index: 6, name: favorite"},
        {&Columns::favorite, "'1'", "Invalid column type Text at index: 6, name: favorite"},
        {&Columns::usage_count, "1.0", "Invalid column type Real at index: 1, name: usage_count"},
        {&Columns::tags, "NULL", "Invalid column type Null at index: 0, name: tags"},
        {&Columns::category, "3", "Invalid column type Integer at index: 5, name: category"},
        {&Columns::created_at, "'yesterday'",
         "Invalid column type Text at index: 0, name: created_at"},
        {&Columns::updated_at, "'2024-05-01 10:00'",
         "Invalid column type Text at index: 0, name: updated_at"},
        {&Columns::created_at, "'2024-05-01T10:00:00+24:00'",
         "Invalid column type Text at index: 0, name: created_at"},
    };
    for (const Case& c : cases) {
        Columns columns;
        columns.*c.column = c.value;
        auto prompt = read_prompt(columns.select());
        ASSERT_FALSE(prompt) << c.value;
        EXPECT_EQ(prompt.error().text(), c.error) << c.value;
    }

    // Reading the texts comes before the favourite, the favourite before parsing the times.
    Columns both;
    // Two faults in one row show the order of the steps: the NULL favorite is reported although
    // created_at is unparsable as well.
    both.created_at = "'yesterday'";
    both.favorite = "NULL";
    EXPECT_EQ(read_prompt(both.select()).error().text(),
              "Invalid column type Null at index: 6, name: favorite");
    // With id at index 2 and updated_at at index 8 both NULL, the error names updated_at. The
    // texts are thus not read in the order of the SELECT, and reordering the reads in
    // prompt_from_row would change which error is seen.
    both.id = "NULL";
    both.updated_at = "NULL";
    EXPECT_EQ(read_prompt(both.select()).error().text(),
              "Invalid column type Null at index: 8, name: updated_at");
}

TEST_F(RowFormsTest, PromptColumnsGiveSortedTagsAndFailAWholeListOnOneBadRow) {
    // p2 is a day newer than p1, so it is listed first and p1, the row spoiled below, comes
    // second.
    insert_prompt("p1", "2024-01-01T00:00:00+00:00");
    insert_prompt("p2", "2024-01-02T00:00:00+00:00");
    // The tags go in as b, a, B and must come out as B, a, b, which is byte order (0x42, 0x61,
    // 0x62). The row for 'B' beside 'b' also shows that names differing in case are separate tags.
    testing::run(*db,
                 "INSERT INTO tags (name) VALUES ('b'), ('a'), ('B');"
                 "INSERT INTO prompt_tags VALUES ('p1', 'b'), ('p1', 'a'), ('p1', 'B');");
    auto prompts = list_prompts();
    ASSERT_TRUE(prompts) << prompts.error().text();
    ASSERT_EQ(prompts->size(), 2u);
    EXPECT_EQ((*prompts)[0].id, "p2");
    EXPECT_TRUE((*prompts)[0].tags.empty());
    EXPECT_EQ((*prompts)[1].tags, (std::vector<std::string>{"B", "a", "b"}));

    // p2 is still good and is read first, yet the result is the error alone and not a partial
    // list. Index 4 is the place of favorite in PROMPT_COLUMNS, not in Columns::select().
    testing::run(*db, "UPDATE prompts SET favorite = NULL WHERE id = 'p1'");
    EXPECT_EQ(list_prompts().error().text(),
              "Invalid column type Null at index: 4, name: favorite");

    // favorite is set back to 0 because its error would otherwise hide the one for the time.
    testing::run(*db, "UPDATE prompts SET favorite = 0, created_at = 'soon' WHERE id = 'p1'");
    EXPECT_EQ(list_prompts().error().text(),
              "Invalid column type Text at index: 0, name: created_at");
}

TEST_F(RowFormsTest, ReadsVersionRows) {
    insert_prompt("p1", "2024-01-01T00:00:00+00:00");
    // Version 4 is sound, version 5 has tags that are not JSON, and version 6 has a time that
    // cannot be parsed. 05:00 at -01:30 is 06:30 UTC.
    testing::run(*db,
                 "INSERT INTO prompt_versions (prompt_id, version_number, title, content, "
                 "category, tags, created_at) VALUES "
                 "('p1', 4, 'Old', 'Older', 'Cat', '[\"z\",\"a\"]', '2024-01-01T05:00:00-01:30'),"
                 "('p1', 5, 'Old', 'Older', NULL, 'oops', '2024-01-01T00:00:00Z'),"
                 "('p1', 6, 'Old', 'Older', NULL, '[]', 'never');");
    auto statement = db->prepare(
        "SELECT id, prompt_id, version_number, title, content, category, tags, created_at "
        "FROM prompt_versions WHERE version_number < ?1 ORDER BY version_number");
    ASSERT_TRUE(statement);
    // The limit 6 leaves the bad row out, since one such row would fail the whole collect_rows
    // call.
    ASSERT_TRUE(statement->bind(1, 6));
    auto versions = collect_rows(*statement, version_from_row);
    ASSERT_TRUE(versions) << versions.error().text();
    ASSERT_EQ(versions->size(), 2u);
    const PromptVersion& first = (*versions)[0];
    EXPECT_EQ(first.prompt_id, "p1");
    EXPECT_EQ(first.version_number, 4);
    EXPECT_EQ(first.category, "Cat");
    EXPECT_EQ(first.tags, (std::vector<std::string>{"z", "a"}));  // stored order kept
    EXPECT_EQ(to_json_time_text(first.created_at), "2024-01-01T06:30:00Z");
    EXPECT_TRUE((*versions)[1].tags.empty());
    // Both rows were inserted by one statement into an empty table, so their ids follow each
    // other.
    EXPECT_EQ((*versions)[1].id, first.id + 1);

    // SELECT * works here because the reader finds its columns by name. Bad tags were tolerated
    // above, but a bad time fails the row.
    auto bad =
        db->query_row("SELECT * FROM prompt_versions WHERE version_number = 6", version_from_row);
    EXPECT_EQ(bad.error().text(), "Invalid column type Text at index: 0, name: created_at");
}

TEST_F(RowFormsTest, ReadsNameAndLegacyRows) {
    EXPECT_EQ(db->query_row("SELECT 'Work' AS name", name_from_row).value(), "Work");
    EXPECT_EQ(db->query_row("SELECT 1 AS name", name_from_row).error().text(),
              "Invalid column type Integer at index: 0, name: name");

    // '[1, 2]' would read as no tags in a prompt row. A legacy row keeps the text itself, and
    // still demands text: the 5 below fails at its true index 3.
    auto legacy =
        db->query_row("SELECT 'id1' AS id, 'T' AS title, NULL AS category, '[1, 2]' AS tags",
                      legacy_row_from_row);
    ASSERT_TRUE(legacy) << legacy.error().text();
    EXPECT_EQ(legacy->category, std::nullopt);
    EXPECT_EQ(legacy->tags, "[1, 2]");  // handed on unparsed
    EXPECT_EQ(db->query_row("SELECT 'id1' AS id, 'T' AS title, NULL AS category, 5 AS tags",
                            legacy_row_from_row)
                  .error()
                  .text(),
              "Invalid column type Integer at index: 3, name: tags");
}

}  // namespace
}  // namespace qv::db

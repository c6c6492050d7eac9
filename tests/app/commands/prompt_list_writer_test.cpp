// The prompt-list writer against the record path (prompt_from_row, the prompt's form as a JSON
// value and the JSON writer): the same bytes for every awkward text and time, the same error for
// every row the row form refuses.
#include "app/commands/prompt_list_writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/commands/prompt_tag_table.h"
#include "app/db/db_test_support.h"
#include "app/db/open_database.h"
#include "app/db/row_collection.h"
#include "app/db/row_forms.h"
#include "app/records/prompt_json_value.h"
#include "base/json.h"

namespace qv::commands {
namespace {

using db::testing::run;

const std::string kListQuery =
    "SELECT " + std::string(db::PROMPT_COLUMNS) + " FROM prompts p ORDER BY p.updated_at DESC";
const std::string kTagsApartQuery = "SELECT " + std::string(db::PROMPT_COLUMNS_TAGS_APART) +
                                    " FROM prompts p ORDER BY p.updated_at DESC";

class PromptListWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto opened = db::open_database(dir / "prompts.db");
        ASSERT_TRUE(opened) << opened.error().text();
        db.emplace(std::move(*opened));
    }

    // The listing as the record path writes it, or its error text.
    std::string by_records(PromptListLayout layout) {
        auto statement = db->prepare(kListQuery);
        if (!statement) return "prepare: " + statement.error().text();
        auto prompts = db::collect_rows(*statement, db::prompt_from_row);
        if (!prompts) return "error: " + prompts.error().text();
        Json list = qv::testing::prompt_list_json_value(*prompts);
        return layout == PromptListLayout::Compact ? to_compact_json(list) : to_indented_json(list);
    }

    // With the tag table, the tags come from it; "no table" when it cannot stand in. With
    // `expected_bytes`, the text is written into one string of about that size.
    std::string by_writer(PromptListLayout layout, bool with_tag_table = false,
                          std::size_t expected_bytes = 0) {
        std::optional<PromptTagTable> table;
        if (with_tag_table) {
            auto read = PromptTagTable::read(*db);
            if (!read) return "table: " + read.error().text();
            if (!*read) return "no table";
            table = std::move(*read);
        }
        auto statement = db->prepare(table ? kTagsApartQuery : kListQuery);
        if (!statement) return "prepare: " + statement.error().text();
        auto list =
            write_prompt_list(*statement, layout, table ? &*table : nullptr, expected_bytes);
        if (!list) return "error: " + list.error().text();
        return list->json;
    }

    std::string by_writer_with_tag_table(PromptListLayout layout) {
        return by_writer(layout, /*with_tag_table=*/true);
    }

    // With and without the tag table, and with no expected size, one far too small (the string
    // grows) and one far too large.
    void expect_same_in_both_layouts(bool with_tag_table = false) {
        for (auto layout : {PromptListLayout::Compact, PromptListLayout::Indented}) {
            const char* name = layout == PromptListLayout::Compact ? "compact" : "indented";
            for (bool table : {false, true}) {
                if (table && !with_tag_table) continue;
                for (std::size_t expected :
                     {std::size_t{0}, std::size_t{1}, std::size_t{1} << 20}) {
                    EXPECT_EQ(by_writer(layout, table, expected), by_records(layout))
                        << name << (table ? ", tag table" : "") << ", expecting " << expected
                        << " bytes";
                }
            }
        }
    }

    // One prompt; `updated_at` also orders the list.
    void add(std::string_view id, std::string_view title, std::string_view content,
             std::string_view category, std::string_view created_at, std::string_view updated_at,
             std::string_view favorite = "0", std::string_view usage_count = "0") {
        run(*db,
            "INSERT INTO prompts (id, title, content, category, favorite, usage_count, "
            "created_at, updated_at) VALUES (" +
                std::string(id) + ", " + std::string(title) + ", " + std::string(content) + ", " +
                std::string(category) + ", " + std::string(favorite) + ", " +
                std::string(usage_count) + ", " + std::string(created_at) + ", " +
                std::string(updated_at) + ")");
    }

    void tag(std::string_view prompt_id, std::string_view name) {
        run(*db, "INSERT OR IGNORE INTO tags (name) VALUES (" + std::string(name) +
                     "); INSERT INTO prompt_tags (prompt_id, tag_name) VALUES (" +
                     std::string(prompt_id) + ", " + std::string(name) + ")");
    }

    qv::testing::TempFolder dir;
    std::optional<db::Database> db;
};

TEST_F(PromptListWriterTest, WritesTheSameBytesAsTheRecordPath) {
    expect_same_in_both_layouts();  // an empty library: []

    // Texts: controls, DEL, quotes and backslashes, NUL, non-ASCII and every kind of bad UTF-8.
    add("'plain'", "'Plain title'", "'Just ASCII / with a slash'", "'Work'",
        "'2024-01-02T03:04:05+00:00'", "'2024-01-02T03:04:05.123+00:00'", "1", "42");
    add("'controls'", "char(1, 8, 9, 10, 12, 13, 31, 127)", "'say \"hi\" \\ bye'", "NULL",
        "'2024-01-02T03:04:05.123456+00:00'", "'2024-01-03T00:00:00.123456700+00:00'", "7", "-5");
    add("'nul'", "CAST(X'610062' AS TEXT)", "CAST(X'00' AS TEXT)", "''", "'2024-01-02T03:04:05Z'",
        "'2024-01-04T00:00:00+05:00'");
    add("'unicode'", "'Grüße 😀 — ünïcödé'", "char(0x2028, 0xFEFF, 0x10FFFF)", "'Catégorie'",
        "'2024-01-02 03:04:05+00:00'", "'2024-01-05T00:00:00.100000+00:00'");
    add("'bad utf8'", "CAST(X'41C3' AS TEXT)", "CAST(X'FF41C0AF42EDA080E282' AS TEXT)",
        "CAST(X'F4908080' AS TEXT)", "'2024-01-02T03:04:05.000+00:00'",
        "'2024-01-06T00:00:00.120+00:00'");
    // Times: a leap second, 3-, 6- and 9-digit fractions, long fractions, other offsets.
    add("'times'", "''", "''", "NULL", "'2016-12-31T23:59:60+00:00'",
        "'2024-01-07T00:00:00.000000001+00:00'", "2", "9223372036854775807");
    add("'more times'", "'t'", "'c'", "NULL", "'2024-02-29t12:00:00.1234567891-00:00'",
        "'2024-01-08T23:30:00.5-01:30'");
    add("'year 0'", "'t'", "'c'", "NULL", "'0000-01-01T00:00:00+00:00'",
        "'2024-01-09T00:00:00.999999999+00:00'");

    // Tags: quotes, backslashes, controls, non-ASCII, bad UTF-8, empty and numeric names.
    tag("'plain'", "'alpha'");
    tag("'plain'", "'beta'");
    tag("'controls'", "'say \"hi\"'");
    tag("'controls'", "'back\\slash'");
    tag("'controls'", "char(9, 65, 31)");
    tag("'unicode'", "'日本語'");
    tag("'unicode'", "''");
    tag("'unicode'", "'é'");
    tag("'times'", "12");
    tag("'nul'", "CAST(X'610062' AS TEXT)");
    tag("'bad utf8'", "'ok'");
    expect_same_in_both_layouts(/*with_tag_table=*/true);

    // A name the JSON reading refuses, or one that is not text, leaves the listing to the
    // per-row subquery.
    tag("'bad utf8'", "CAST(X'41FF' AS TEXT)");
    EXPECT_EQ(by_writer_with_tag_table(PromptListLayout::Compact), "no table");
    expect_same_in_both_layouts();
    run(*db,
        "PRAGMA foreign_keys = OFF; DELETE FROM prompt_tags WHERE prompt_id = 'bad utf8'; "
        "INSERT INTO prompt_tags (prompt_id, tag_name) VALUES ('times', X'00')");
    EXPECT_EQ(by_writer_with_tag_table(PromptListLayout::Compact), "no table");
}

TEST_F(PromptListWriterTest, RefusesTheRowsTheRowFormRefusesWithTheSameError) {
    struct Case {
        const char* what;
        const char* change;
        const char* error;
    };
    const Case cases[] = {
        {"favourite NULL", "UPDATE prompts SET favorite = NULL",
         "Invalid column type Null at index: 4, name: favorite"},
        {"usage count as text", "UPDATE prompts SET usage_count = 'x'",
         "Invalid column type Text at index: 5, name: usage_count"},
        {"title as a blob", "UPDATE prompts SET title = X'00'",
         "Invalid column type Blob at index: 1, name: title"},
        {"category as a blob", "UPDATE prompts SET category = X'01'",
         "Invalid column type Blob at index: 3, name: category"},
        {"created_at not a time", "UPDATE prompts SET created_at = 'yesterday'",
         "Invalid column type Text at index: 0, name: created_at"},
        {"updated_at past its offset", "UPDATE prompts SET updated_at = updated_at || ' '",
         "Invalid column type Text at index: 0, name: updated_at"},
        // The type checks come before the time parsing.
        {"bad time and NULL count", "UPDATE prompts SET created_at = 'no', usage_count = NULL",
         "Invalid column type Null at index: 5, name: usage_count"},
    };
    for (const Case& c : cases) {
        run(*db, "DELETE FROM prompts");
        add("'good'", "'t'", "'c'", "NULL", "'2024-01-01T00:00:00+00:00'",
            "'2024-01-01T00:00:00+00:00'");
        add("'bad'", "'t'", "'c'", "NULL", "'2024-01-02T00:00:00+00:00'",
            "'2024-01-02T00:00:00+00:00'");
        run(*db, std::string(c.change) + " WHERE id = 'bad'");
        EXPECT_EQ(by_writer(PromptListLayout::Compact), std::string("error: ") + c.error) << c.what;
        EXPECT_EQ(by_writer(PromptListLayout::Indented), by_records(PromptListLayout::Indented))
            << c.what;
        EXPECT_EQ(by_writer_with_tag_table(PromptListLayout::Compact),
                  std::string("error: ") + c.error)
            << c.what;
    }
}

// The text is gathered in blocks of 1 MiB: rows that end exactly at a block's end, straddle two
// blocks or are larger than a block come out whole and in order.
TEST_F(PromptListWriterTest, AListLongerThanItsBlocksComesOutWhole) {
    const std::size_t block = std::size_t{1} << 20;
    for (std::size_t length : {block - 300, block, 2 * block + 17, std::size_t{5}}) {
        static int n = 0;
        const std::string id = "'p" + std::to_string(++n) + "'";
        add(id, "'t'", "printf('%.*c', " + std::to_string(length) + ", 'x')", "NULL",
            "'2024-01-01T00:00:00+00:00'", "'2024-01-0" + std::to_string(n) + "T00:00:00+00:00'");
        expect_same_in_both_layouts();
    }
}

}  // namespace
}  // namespace qv::commands

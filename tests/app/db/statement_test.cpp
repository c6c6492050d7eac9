// The thin SQLite layer: strict column reading, parameter binding, errors and transactions.
#include <gtest/gtest.h>

#include <limits>

#include "app/db/database.h"
#include "app/db/transaction.h"
#include "db_test_support.h"

namespace qv::db {
namespace {

using testing::TempFolder;

// db is built from dir by its initializer, so dir has to be declared first. The file is opened
// with open_plain, and the cases create the tables they need themselves.
class StatementTest : public ::testing::Test {
  protected:
    TempFolder dir;
    Database db = testing::open_plain(dir / "layer.db");
};

enum class Wanted { Text, OptionalText, Boolean, Integer };

// One SQL literal, the accessor to read it with, and the outcome as text. Values and errors share
// the expected field, so one comparison serves both.
struct ReadCase {
    const char* sql_value;
    Wanted wanted;
    const char* expected;  // the value read (optional text: "<none>"), or the error text
};

std::string read_as(const Row& row, Wanted wanted) {
    // Generic over the result type: a success goes through the given formatter, a failure gives
    // its error text. All four accessors thereby end in the same string form.
    auto show = [](const auto& result, auto&& format) -> std::string {
        return result ? format(*result) : result.error().text();
    };
    switch (wanted) {
        case Wanted::Text:
            return show(row.text("v"), [](const std::string& s) { return s; });
        case Wanted::OptionalText:
            return show(row.optional_text("v"),
                        [](const std::optional<std::string>& s) { return s.value_or("<none>"); });
        case Wanted::Boolean:
            return show(row.boolean("v"), [](bool b) { return std::string(b ? "true" : "false"); });
        case Wanted::Integer:
            return show(row.integer("v"), [](std::int64_t i) { return std::to_string(i); });
    }
    // Reached only for a value outside the four enumerators; the switch has no default.
    return "";
}

TEST_F(StatementTest, ReadsEachWantedKindOnlyFromItsStorageClass) {
    // There is no conversion between storage classes: '5' is not an integer, 5 is not a text and
    // 1.0 is not a boolean. NULL is accepted for OptionalText alone. A boolean is any integer,
    // with zero false and the rest true, so -7 reads as true.
    const ReadCase cases[] = {
        {"'abc'", Wanted::Text, "abc"},
        {"''", Wanted::Text, ""},
        {"NULL", Wanted::Text, "Invalid column type Null at index: 1, name: v"},
        {"5", Wanted::Text, "Invalid column type Integer at index: 1, name: v"},
        {"X'00'", Wanted::Text, "Invalid column type Blob at index: 1, name: v"},
        {"NULL", Wanted::OptionalText, "<none>"},
        {"'x'", Wanted::OptionalText, "x"},
        {"1.5", Wanted::OptionalText, "Invalid column type Real at index: 1, name: v"},
        {"0", Wanted::Boolean, "false"},
        {"-7", Wanted::Boolean, "true"},
        {"NULL", Wanted::Boolean, "Invalid column type Null at index: 1, name: v"},
        {"'1'", Wanted::Boolean, "Invalid column type Text at index: 1, name: v"},
        {"1.0", Wanted::Boolean, "Invalid column type Real at index: 1, name: v"},
        {"-9223372036854775808", Wanted::Integer, "-9223372036854775808"},
        {"'5'", Wanted::Integer, "Invalid column type Text at index: 1, name: v"},
        {"2.0", Wanted::Integer, "Invalid column type Real at index: 1, name: v"},
    };
    for (const ReadCase& c : cases) {
        // The extra first column puts v at index 1, so an error that reported a fixed 0 would be
        // noticed.
        auto statement = db.prepare(std::string("SELECT 0 AS other, ") + c.sql_value + " AS v");
        ASSERT_TRUE(statement) << statement.error().text();
        // value_or(false) treats a failed step like a missing row; either one stops the test
        // before a row is read.
        ASSERT_TRUE(statement->step().value_or(false)) << c.sql_value;
        EXPECT_EQ(read_as(statement->row(), c.wanted), c.expected) << c.sql_value;
    }
}

TEST_F(StatementTest, FindsColumnsByNameIgnoringAsciiCaseFirstMatchFirst) {
    // COUNT matches both of the first two names, and the leftmost, holding 1, wins.
    auto statement = db.prepare("SELECT 1 AS Count, 2 AS count, 3 AS \"Ä\"");
    ASSERT_TRUE(statement);
    ASSERT_TRUE(statement->step().value_or(false));
    const Row row = statement->row();
    EXPECT_EQ(row.integer("COUNT").value(), 1);
    EXPECT_EQ(row.integer("Ä").value(), 3);
    // Case is folded for ASCII letters only, so ä does not find the column Ä. The error repeats
    // the name as it was asked for.
    EXPECT_EQ(row.integer("ä").error().text(), "Invalid column name: ä");
    EXPECT_EQ(row.text("missing").error().text(), "Invalid column name: missing");
    // The three columns have indices 0 to 2, so 3 is the first one out of range.
    EXPECT_EQ(row.integer_at(3).error().text(), "Invalid column index: 3");
}

TEST_F(StatementTest, BindsNumberedParametersWithoutChangingTheirValues) {
    // The explicit length 3 is needed: built from the literal alone, the string would end at the
    // NUL and hold just "a".
    const std::string with_nul("a\0b", 3);
    const std::optional<std::string> none;
    const std::optional<std::string> some = "set";
    // ?1 and ?2 appear twice, once in typeof, so seven values fill nine columns. Result indices
    // therefore run ahead of parameter numbers: ?3 is column 4 and ?7 is column 8.
    auto statement =
        db.prepare("SELECT typeof(?1), ?1, typeof(?2), ?2, ?3, typeof(?4), ?5, ?6, ?7");
    ASSERT_TRUE(statement);
    // A default string_view has a null data pointer, and SQLite binds a null text pointer as NULL.
    // The binding has to tell the two apart, which the typeof(?1) column checks.
    ASSERT_TRUE(statement->bind_all(std::string_view(), with_nul, true, none, some,
                                    std::numeric_limits<std::uint64_t>::max(), "literal"));
    ASSERT_TRUE(statement->step().value_or(false));
    const Row row = statement->row();
    EXPECT_EQ(row.text_at(0).value(), "text");  // an empty text is not NULL
    EXPECT_EQ(row.text_at(1).value(), "");
    EXPECT_EQ(row.text_at(3).value(), with_nul);  // the whole text, past the NUL
    EXPECT_EQ(row.integer_at(4).value(), 1);
    EXPECT_EQ(row.text_at(5).value(), "null");
    EXPECT_EQ(row.text_at(6).value(), "set");
    EXPECT_EQ(row.integer_at(7).value(), -1);      // same bits as a signed 64-bit value
    EXPECT_EQ(row.text_at(8).value(), "literal");  // not taken for a bool
}

TEST_F(StatementTest, ErrorsCarrySqliteMessagesAndCodes) {
    testing::run(db, "CREATE TABLE t (id TEXT PRIMARY KEY); INSERT INTO t VALUES ('a');");

    auto syntax = db.prepare("SELEC 1");
    ASSERT_FALSE(syntax);
    EXPECT_EQ(syntax.error().text(), "near \"SELEC\": syntax error");
    EXPECT_EQ(syntax.error().kind(), DbError::Kind::Sqlite);

    // Inserts the key that is already there. The extended code holds the plain one in its low
    // byte: 1555 is 6 * 256 + 19.
    auto duplicate = db.execute("INSERT INTO t (id) VALUES (?1)", "a");
    ASSERT_FALSE(duplicate);
    EXPECT_EQ(duplicate.error().text(), "UNIQUE constraint failed: t.id");
    EXPECT_EQ(duplicate.error().code(), 19);             // SQLITE_CONSTRAINT
    EXPECT_EQ(duplicate.error().extended_code(), 1555);  // SQLITE_CONSTRAINT_PRIMARYKEY
    EXPECT_EQ(fmt::format("Database error: {}", duplicate.error()),
              "Database error: UNIQUE constraint failed: t.id");

    // The statement has one parameter and gets two values, so binding the second fails. Surplus
    // arguments are an error and are not dropped.
    auto range = db.execute("SELECT ?1", 1, 2);
    ASSERT_FALSE(range);
    EXPECT_EQ(range.error().text(), "column index out of range");

    // Finding no row has a kind of its own, so a caller can tell it from an error raised by SQLite
    // without comparing texts.
    auto none = db.query_row(
        "SELECT id FROM t WHERE id = ?1", [](const Row& row) { return row.text("id"); }, "zzz");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text(), "Query returned no rows");
    EXPECT_EQ(none.error().kind(), DbError::Kind::QueryReturnedNoRows);
}

TEST_F(StatementTest, ExecuteReportsChangedRowsAndBatchStopsAtFirstFailure) {
    testing::run(db, "CREATE TABLE t (n INTEGER);");
    EXPECT_EQ(db.execute("INSERT INTO t VALUES (1), (2), (3)").value(), 3);
    // The condition n > 1 matches 2 and 3, which become 3 and 4; the row holding 1 is not counted.
    EXPECT_EQ(db.execute("UPDATE t SET n = n + 1 WHERE n > ?1", 1).value(), 2);

    auto batch = db.execute_batch(
        "INSERT INTO t VALUES (10); INSERT INTO nowhere VALUES (1);"
        "INSERT INTO t VALUES (11);");
    ASSERT_FALSE(batch);
    EXPECT_EQ(batch.error().text(), "no such table: nowhere");
    // The 10 stays because the batch opens no transaction of its own, and the 11 is missing
    // because nothing runs after the failing statement. A caller wanting all or nothing has to
    // begin a Transaction first.
    EXPECT_EQ(testing::rows_of(db, "SELECT n FROM t ORDER BY n"),
              (std::vector<std::string>{"1", "3", "4", "10"}));
}

TEST_F(StatementTest, TransactionKeepsOnlyCommittedChanges) {
    testing::run(db, "CREATE TABLE t (n INTEGER);");
    {
        // The inner block ends the life of tx without a commit, and its destructor must roll the
        // insert back.
        auto tx = Transaction::begin(db);
        ASSERT_TRUE(tx);
        ASSERT_TRUE(db.execute("INSERT INTO t VALUES (1)"));
        EXPECT_TRUE(db.in_transaction());
    }  // dropped without commit
    EXPECT_FALSE(db.in_transaction());
    EXPECT_EQ(testing::integer_of(db, "SELECT COUNT(*) FROM t"), 0);

    auto tx = Transaction::begin(db);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(db.execute("INSERT INTO t VALUES (2)"));
    ASSERT_TRUE(tx->commit());
    EXPECT_FALSE(db.in_transaction());
    EXPECT_EQ(testing::integer_of(db, "SELECT COUNT(*) FROM t"), 1);
    // A second commit reaches SQLite and returns its error; it does not pass silently as already
    // done.
    EXPECT_EQ(tx->commit().error().text(), "cannot commit - no transaction is active");
}

TEST_F(StatementTest, FailedCommitRollsBack) {
    // A deferred foreign key is checked only at COMMIT, which then fails with the transaction
    // still open.
    testing::run(db,
                 "PRAGMA foreign_keys=ON;"
                 "CREATE TABLE parent (id TEXT PRIMARY KEY);"
                 "CREATE TABLE child (parent_id TEXT REFERENCES parent(id) "
                 "DEFERRABLE INITIALLY DEFERRED);");
    auto tx = Transaction::begin(db);
    ASSERT_TRUE(tx);
    // Succeeds although no parent row exists, since the check is put off until the commit.
    ASSERT_TRUE(db.execute("INSERT INTO child VALUES ('orphan')"));
    auto committed = tx->commit();
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error().text(), "FOREIGN KEY constraint failed");
    // tx is still alive here, so the rollback was done by the failed commit itself and not by the
    // destructor. Without it the connection would stay inside the transaction and the next begin
    // would fail.
    EXPECT_FALSE(db.in_transaction());
    EXPECT_EQ(testing::integer_of(db, "SELECT COUNT(*) FROM child"), 0);
}

TEST_F(StatementTest, BeginFailsInsideAnOpenTransaction) {
    auto outer = Transaction::begin(db);
    ASSERT_TRUE(outer);
    // inner holds an error and no Transaction, so nothing of it can roll back the outer one when
    // the scope ends.
    auto inner = Transaction::begin(db);
    ASSERT_FALSE(inner);
    EXPECT_EQ(inner.error().text(), "cannot start a transaction within a transaction");
    EXPECT_TRUE(db.in_transaction());  // the failed begin leaves the outer one alone
}

}  // namespace
}  // namespace qv::db

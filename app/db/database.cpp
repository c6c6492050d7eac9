/*
 * Wraps one SQLite connection and turns its failures into DbError. SQL text is compiled by prepare
 * or, statement by statement, by execute_batch; both ask refusal_of before anything runs, so a
 * connection told to refuse changes never starts a writing statement. A replaced library file is
 * caught at two points: when prepare is called, and in a commit hook for writes already under way.
 * The remaining methods report the connection's state or adjust its timeout and memory mapping.
 */
#include "app/db/database.h"

#include <sqlite3.h>

#include <string>
#include <utility>

#include "base/sqlite/connection.h"
#include "base/sqlite/statement.h"

namespace qv::db {
namespace {

// Runs under the write lock, just before a commit; non-zero turns the commit into a rollback.
int refuse_commit_into_replaced_file(void* db) {
    return sqlite::main_file_replaced(static_cast<sqlite3*>(db)) ? 1 : 0;
}

}  // namespace

std::expected<Database, DbError> Database::open(const std::filesystem::path& path, int flags) {
    auto connection = sqlite::open(path, flags);
    if (!connection) return std::unexpected(DbError::from_sqlite(std::move(connection.error())));
    // The hook gets the raw sqlite3 pointer and not the Database, because the pointer stays the
    // same when the connection is moved into the returned object.
    sqlite3_commit_hook(connection->get(), refuse_commit_into_replaced_file, connection->get());
    return Database(std::move(*connection));
}

std::expected<Database, DbError> Database::open_for_reading(const std::filesystem::path& path) {
    auto connection = sqlite::open_for_reading(path);
    if (!connection) return std::unexpected(DbError::from_sqlite(std::move(connection.error())));
    return Database(std::move(*connection));
}

void Database::refuse_changes(DbError why) {
    changes_refused_ = std::make_unique<DbError>(std::move(why));
}

std::optional<DbError> Database::refusal_of(sqlite3_stmt* statement) const {
    // SQLite itself judges whether the compiled statement writes, so no SQL text is parsed here.
    // The reason is copied out, which leaves it in place for the next refusal.
    if (!changes_refused_ || sqlite3_stmt_readonly(statement)) return std::nullopt;
    return *changes_refused_;
}

std::expected<void, DbError> Database::set_busy_timeout(std::chrono::milliseconds timeout) {
    if (auto set = connection_.set_busy_timeout(timeout); !set) {
        return std::unexpected(DbError::from_sqlite(std::move(set.error())));
    }
    return {};
}

std::expected<void, DbError> Database::execute_batch(std::string_view sql) {
    const char* rest = sql.data();
    const char* end = sql.data() + sql.size();
    while (rest < end) {
        const char* tail = nullptr;
        // Each statement is compiled only after the one before it has run, so a batch can create a
        // table and then use it. For "A; B" the first round runs A and leaves `tail` just behind
        // its semicolon, where the second round starts. Statements that ran before a failure keep
        // their effect unless the text or the caller opened a transaction.
        auto prepared = sqlite::prepare(handle(), std::string_view(rest, end - rest), &tail);
        if (!prepared) return std::unexpected(DbError::from_sqlite(std::move(prepared.error())));
        rest = tail;
        if (!*prepared) break;  // only blanks or comments were left
        if (auto refused = refusal_of(prepared->get())) return std::unexpected(std::move(*refused));
        Statement statement(handle(), std::move(*prepared));
        while (true) {
            auto stepped = statement.step();
            if (!stepped) return std::unexpected(std::move(stepped.error()));
            if (!*stepped) break;
        }
    }
    return {};
}

std::expected<Statement, DbError> Database::prepare(std::string_view sql) {
    // Checked for reads as well, which the commit hook would not stop.
    if (replaced()) return std::unexpected(DbError::library_replaced());
    auto prepared = sqlite::prepare(handle(), sql);
    if (!prepared) return std::unexpected(DbError::from_sqlite(std::move(prepared.error())));
    // Blank or comment-only text compiles to no statement without an SQLite error. It is made an
    // error here because the caller expects a statement to run, whereas execute_batch takes it as
    // the end of its text.
    if (!*prepared) return std::unexpected(DbError::sqlite(SQLITE_MISUSE, "not an SQL statement"));
    if (auto refused = refusal_of(prepared->get())) return std::unexpected(std::move(*refused));
    return Statement(handle(), std::move(*prepared));
}

std::int64_t Database::changes() const { return sqlite3_changes64(handle()); }

// SQLite switches autocommit off at BEGIN and on again at COMMIT or ROLLBACK.
bool Database::in_transaction() const { return sqlite3_get_autocommit(handle()) == 0; }

std::expected<ChangeStamp, DbError> Database::change_stamp() {
    auto statement = prepare("PRAGMA data_version");
    if (!statement) return std::unexpected(std::move(statement.error()));
    auto version = read_one_row(*statement, [](const Row& row) { return row.integer_at(0); });
    if (!version) return std::unexpected(std::move(version.error()));
    // data_version does not move for this connection's own commits, so its running total of
    // changed rows is needed beside it.
    return ChangeStamp{.data_version = *version, .own_changes = sqlite3_total_changes64(handle())};
}

bool Database::replaced() const { return sqlite::main_file_replaced(handle()); }

void Database::release_mapped_pages() {
    // A negative size asks for the limit without changing it; a change of limit remaps the file.
    sqlite3_int64 limit = -1;
    // This call fills `limit` with the current value. The two calls below set it to 0, which drops
    // the mapping, and then put the old value back so that later reads can map the file again.
    if (sqlite3_file_control(handle(), "main", SQLITE_FCNTL_MMAP_SIZE, &limit) != SQLITE_OK ||
        limit <= 0) {
        return;
    }
    sqlite3_int64 none = 0;
    if (sqlite3_file_control(handle(), "main", SQLITE_FCNTL_MMAP_SIZE, &none) != SQLITE_OK) return;
    (void)sqlite3_file_control(handle(), "main", SQLITE_FCNTL_MMAP_SIZE, &limit);
}

}  // namespace qv::db

#pragma once
// One SQLite connection, owned: closed when the Database goes out of scope. The connection is
// opened without SQLite's own mutex, so only one thread may use it at a time; the program keeps it
// behind AppState's `db` mutex. Every call reports failure as a DbError carrying SQLite's message.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "app/db/db_error.h"
#include "app/db/row_collection.h"
#include "app/db/statement.h"
#include "base/sqlite/connection.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qv::db {

// Where the library stands as this connection sees it: `data_version` moves with every write
// another connection commits (PRAGMA data_version), `own_changes` with every row this connection
// changed (committed or not). Equal stamps mean nothing has been written in between.
struct ChangeStamp {
    std::int64_t data_version = 0;
    std::int64_t own_changes = 0;
    bool operator==(const ChangeStamp&) const = default;
};

// SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX.
inline constexpr int OPEN_FLAGS = sqlite::kOpenFlags;

// The connection never writes into a library file that was replaced while it was open (another
// program's restore renames a sound copy over it): every commit made after that fails and is
// rolled back, and every statement prepared after it fails, all with DbError::library_replaced().
// The check is made under the library's write lock, which the restore holds while it replaces the
// file, so no commit can slip in between.
class Database {
  public:
    // Opens (and, with the default flags, creates) the file with sqlite::open's path policy (a
    // NUL is refused, "file:" is never a URI). A failure closes whatever SQLite had opened. Nothing
    // is read from the file yet, so a file that is not a database fails only at its first
    // statement.
    static std::expected<Database, DbError> open(const std::filesystem::path& path,
                                                 int flags = OPEN_FLAGS);
    // Opens the existing file for reading only (sqlite::open_for_reading: a full disk or a
    // read-only folder may leave no other way); its first page is read here.
    static std::expected<Database, DbError> open_for_reading(const std::filesystem::path& path);

    // From now on every statement that would change the library fails at its preparation with
    // `why` (the reason the library is open for reading only), instead of SQLite's "attempt to
    // write a readonly database"; reads go on.
    void refuse_changes(DbError why);
    // The reason given to refuse_changes, or null while changes are allowed.
    const DbError* changes_refused() const { return changes_refused_.get(); }

    Database(Database&& other) noexcept = default;
    Database& operator=(Database&& other) noexcept = default;

    // How long a statement that meets another connection's lock keeps retrying.
    std::expected<void, DbError> set_busy_timeout(std::chrono::milliseconds timeout);

    // Runs every statement of the text in order, without parameters, ignoring result rows; the
    // first failure ends the batch.
    std::expected<void, DbError> execute_batch(std::string_view sql);

    // Prepares the first statement of the text; fails once the library file was replaced.
    std::expected<Statement, DbError> prepare(std::string_view sql);

    // Prepares, binds the parameters to ?1, ?2, ..., runs to the end and returns the number of rows
    // the statement changed.
    template <typename... P>
    std::expected<std::int64_t, DbError> execute(std::string_view sql, const P&... params) {
        auto statement = prepare(sql);
        if (!statement) return std::unexpected(std::move(statement.error()));
        if (auto bound = statement->bind_all(params...); !bound) {
            return std::unexpected(std::move(bound.error()));
        }
        while (true) {
            auto stepped = statement->step();
            if (!stepped) return std::unexpected(std::move(stepped.error()));
            if (!*stepped) return changes();
        }
    }

    // Prepares, binds ?1, ?2, ... and maps the first row; "Query returned no rows" when none.
    template <typename Reader, typename... P>
    std::expected<RowRecord<Reader>, DbError> query_row(std::string_view sql, Reader&& reader,
                                                        const P&... params) {
        auto statement = prepare(sql);
        if (!statement) return std::unexpected(std::move(statement.error()));
        if (auto bound = statement->bind_all(params...); !bound) {
            return std::unexpected(std::move(bound.error()));
        }
        return read_one_row(*statement, std::forward<Reader>(reader));
    }

    // Rows changed by the latest INSERT, UPDATE or DELETE that completed.
    std::int64_t changes() const;
    // True while a transaction is open on the connection.
    bool in_transaction() const;
    // The stamp as of now; take it before a read whose result is kept, so that a write landing
    // between the two makes the next stamp differ.
    std::expected<ChangeStamp, DbError> change_stamp();

    // True once the file this connection holds no longer has the library's name.
    bool replaced() const;

    // Unmaps the connection's view of the file; SQLite maps it afresh at its next read. A read of
    // the whole library leaves every page of the file resident in that view, as much memory as the
    // file for as long as the program runs, while the system's file cache holds the same pages for
    // the next read anyway. Does nothing while a page of the view is in use, or without a view.
    void release_mapped_pages();

    // The raw connection, for SQLite interfaces this layer does not wrap (the online backup).
    sqlite3* handle() const { return connection_.get(); }

  private:
    explicit Database(sqlite::Connection connection) : connection_(std::move(connection)) {}
    // The reason to refuse `statement` (an SQL text SQLite prepared), or none.
    std::optional<DbError> refusal_of(sqlite3_stmt* statement) const;

    sqlite::Connection connection_;
    std::unique_ptr<DbError> changes_refused_;
};

}  // namespace qv::db

/*
 * Thin wrappers over SQLite's C calls: a result code other than SQLITE_OK becomes the error that
 * error_of builds from the connection.
 */
#include "base/sqlite/statement.h"

#include <sqlite3.h>

namespace qv::sqlite {

void Finalize::operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }

std::expected<Statement, Error> prepare(sqlite3* db, std::string_view sql, const char** tail) {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, tail);
    // Owned before the result is looked at, so no return path can leak the handle.
    Statement statement(raw);
    if (rc != SQLITE_OK) return std::unexpected(error_of(db, rc));
    return statement;
}

std::expected<void, Error> execute(sqlite3* db, const char* sql) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return std::unexpected(error_of(db, rc));
    return {};
}

}  // namespace qv::sqlite

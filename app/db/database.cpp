#include "app/db/database.h"

#include <sqlite3.h>

#include <string>
#include <utility>

#include "app/db/sqlite_error.h"

namespace qv::db {

static_assert(OPEN_FLAGS ==
              (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX));

std::expected<Database, DbError> Database::open(const std::filesystem::path& path, int flags) {
    const std::string& native = path.native();
    // A NUL inside the path would make SQLite open a shorter, different path.
    if (native.find('\0') != std::string::npos) {
        return std::unexpected(DbError::invalid_path(native));
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(native.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        DbError error = error_from_connection(db, rc);
        sqlite3_close_v2(db);
        return std::unexpected(std::move(error));
    }
    sqlite3_extended_result_codes(db, 1);
    return Database(db);
}

Database::Database(Database&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

Database::~Database() { sqlite3_close_v2(db_); }

std::expected<void, DbError> Database::set_busy_timeout(std::chrono::milliseconds timeout) {
    const int rc = sqlite3_busy_timeout(db_, static_cast<int>(timeout.count()));
    if (rc != SQLITE_OK) return std::unexpected(error_from_connection(db_, rc));
    return {};
}

std::expected<void, DbError> Database::execute_batch(std::string_view sql) {
    const char* rest = sql.data();
    const char* end = sql.data() + sql.size();
    while (rest < end) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(db_, rest, static_cast<int>(end - rest), &stmt, &tail);
        if (rc != SQLITE_OK) return std::unexpected(error_from_connection(db_, rc));
        rest = tail;
        if (stmt == nullptr) break;  // only blanks or comments were left
        Statement statement(db_, stmt);
        while (true) {
            auto stepped = statement.step();
            if (!stepped) return std::unexpected(std::move(stepped.error()));
            if (!*stepped) break;
        }
    }
    return {};
}

std::expected<Statement, DbError> Database::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    const int rc =
        sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) return std::unexpected(error_from_connection(db_, rc));
    if (stmt == nullptr) {
        return std::unexpected(DbError::sqlite(SQLITE_MISUSE, "not an SQL statement"));
    }
    return Statement(db_, stmt);
}

std::int64_t Database::changes() const { return sqlite3_changes64(db_); }

bool Database::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

}  // namespace qv::db

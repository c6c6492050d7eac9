/*
 * Reads result columns and binds parameters through SQLite's C interface. The readers by name find
 * the position with column_index and hand it to their counterparts by position, which test it with
 * check before they touch the value, so a wrong type comes back as a DbError instead of a
 * converted value. A Row only borrows the statement's handle: the next step moves it to other
 * data. Failures of binding and stepping go to error_from_connection at once, while the connection
 * still holds the message of the failed call.
 */
#include "app/db/statement.h"

#include <sqlite3.h>

#include <utility>

#include "app/db/sqlite_error.h"

namespace qv::db {
namespace {

// Folds only A to Z, whatever the locale: "Id" equals "ID", while bytes of non-ASCII letters must
// match exactly.
bool same_name_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

// Row

int Row::column_count() const { return sqlite3_column_count(stmt_); }

std::string Row::column_name(int index) const {
    const char* name = sqlite3_column_name(stmt_, index);
    return name != nullptr ? name : "";
}

// Ask before reading the value: SQLite leaves the reported type undefined once a read has
// converted it. SQL NULL takes the default branch.
StorageClass Row::storage_class(int index) const {
    switch (sqlite3_column_type(stmt_, index)) {
        case SQLITE_INTEGER:
            return StorageClass::Integer;
        case SQLITE_FLOAT:
            return StorageClass::Real;
        case SQLITE_TEXT:
            return StorageClass::Text;
        case SQLITE_BLOB:
            return StorageClass::Blob;
        default:
            return StorageClass::Null;
    }
}

// Scans from the left, so with columns "id" and "ID" either spelling gives 0.
std::expected<int, DbError> Row::column_index(std::string_view name) const {
    const int count = column_count();
    for (int i = 0; i < count; ++i) {
        const char* column = sqlite3_column_name(stmt_, i);
        // SQLite returns a null name when it runs out of memory; such a column is passed over.
        if (column != nullptr && same_name_ignoring_ascii_case(column, name)) return i;
    }
    return std::unexpected(DbError::invalid_column_name(name));
}

std::expected<void, DbError> Row::check(int index, StorageClass wanted, bool null_allowed) const {
    // The range test must come first, because SQLite's column calls are undefined outside the row.
    // With three columns, -1 and 3 are refused.
    if (index < 0 || index >= column_count()) {
        return std::unexpected(DbError::invalid_column_index(index));
    }
    const StorageClass found = storage_class(index);
    if (found == wanted || (null_allowed && found == StorageClass::Null)) return {};
    return std::unexpected(DbError::invalid_column_type(found, index, column_name(index)));
}

std::expected<std::string, DbError> Row::text_at(int index) const {
    if (auto ok = check(index, StorageClass::Text, false); !ok) return std::unexpected(ok.error());
    // The text is fetched before its size, so that the size counts the UTF-8 bytes just returned.
    // Taking the length from SQLite also keeps zero bytes inside the text.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    const int size = sqlite3_column_bytes(stmt_, index);
    return std::string(data != nullptr ? data : "", static_cast<std::size_t>(size));
}

std::string_view Row::text_view_at(int index) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    const int size = sqlite3_column_bytes(stmt_, index);
    return data != nullptr ? std::string_view(data, static_cast<std::size_t>(size)) : "";
}

std::int64_t Row::int64_at(int index) const {
    return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, index));
}

std::expected<std::optional<std::string>, DbError> Row::optional_text_at(int index) const {
    if (auto ok = check(index, StorageClass::Text, true); !ok) return std::unexpected(ok.error());
    // NULL is a success holding an empty optional, distinct from the error for a wrong type.
    if (storage_class(index) == StorageClass::Null) return std::nullopt;
    return text_at(index);
}

std::expected<std::int64_t, DbError> Row::integer_at(int index) const {
    if (auto ok = check(index, StorageClass::Integer, false); !ok) {
        return std::unexpected(ok.error());
    }
    return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, index));
}

std::expected<bool, DbError> Row::boolean_at(int index) const {
    // The type errors are those of integer_at, so a TEXT "true" fails, while the integer 2 reads
    // as true.
    auto value = integer_at(index);
    if (!value) return std::unexpected(value.error());
    return *value != 0;
}

std::expected<std::string, DbError> Row::text(std::string_view name) const {
    auto index = column_index(name);
    if (!index) return std::unexpected(index.error());
    return text_at(*index);
}

std::expected<std::optional<std::string>, DbError> Row::optional_text(std::string_view name) const {
    auto index = column_index(name);
    if (!index) return std::unexpected(index.error());
    return optional_text_at(*index);
}

std::expected<bool, DbError> Row::boolean(std::string_view name) const {
    auto index = column_index(name);
    if (!index) return std::unexpected(index.error());
    return boolean_at(*index);
}

std::expected<std::int64_t, DbError> Row::integer(std::string_view name) const {
    auto index = column_index(name);
    if (!index) return std::unexpected(index.error());
    return integer_at(*index);
}

// Statement

std::expected<void, DbError> Statement::bind_null(int index) {
    // Bind before the first step: SQLite refuses a new value while the statement is in the middle
    // of its rows.
    const int rc = sqlite3_bind_null(stmt_.get(), index);
    if (rc != SQLITE_OK) return std::unexpected(error_from_connection(db_, rc));
    return {};
}

std::expected<void, DbError> Statement::bind_int64(int index, std::int64_t value) {
    const int rc = sqlite3_bind_int64(stmt_.get(), index, value);
    if (rc != SQLITE_OK) return std::unexpected(error_from_connection(db_, rc));
    return {};
}

std::expected<void, DbError> Statement::bind_text(int index, std::string_view value) {
    // A null data pointer would bind NULL; an empty text must stay an empty text.
    const char* data = value.data() != nullptr ? value.data() : "";
    // SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns. The 64-bit variant
    // takes the size without narrowing it to int.
    const int rc =
        sqlite3_bind_text64(stmt_.get(), index, data, value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK) return std::unexpected(error_from_connection(db_, rc));
    return {};
}

// Stop at false: a further step would make SQLite run the statement again from its start.
std::expected<bool, DbError> Statement::step() {
    const int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return std::unexpected(error_from_connection(db_, rc));
}

}  // namespace qv::db

/*
 * Builds the database layer's errors and their two texts. Each factory fixes the kind and formats
 * the display text at once, so text() only hands it out, while debug_text assembles its form on
 * request. Only errors of kind Sqlite carry a result code; the others hold 0.
 */
#include "app/db/db_error.h"

#include <sqlite3.h>

#include "base/debug_text.h"

namespace qv::db {

std::string_view storage_class_name(StorageClass storage) {
    switch (storage) {
        case StorageClass::Null:
            return "Null";
        case StorageClass::Integer:
            return "Integer";
        case StorageClass::Real:
            return "Real";
        case StorageClass::Text:
            return "Text";
        case StorageClass::Blob:
            return "Blob";
    }
    // Reached only by a value outside the enumeration, since each named class returns above.
    return "Null";
}

DbError DbError::sqlite(int extended_code, std::string message) {
    return DbError(Kind::Sqlite, extended_code, std::move(message));
}

DbError DbError::no_rows() {
    return DbError(Kind::QueryReturnedNoRows, 0, "Query returned no rows");
}

DbError DbError::invalid_column_name(std::string_view name) {
    return DbError(Kind::InvalidColumnName, 0, fmt::format("Invalid column name: {}", name));
}

DbError DbError::invalid_column_index(int index) {
    return DbError(Kind::InvalidColumnIndex, 0, fmt::format("Invalid column index: {}", index));
}

DbError DbError::invalid_column_type(StorageClass found, int index, std::string_view name) {
    return DbError(Kind::InvalidColumnType, 0,
                   fmt::format("Invalid column type {} at index: {}, name: {}",
                               storage_class_name(found), index, name));
}

DbError DbError::from_sqlite(sqlite::Error error) {
    // A refused path never reached SQLite, so there is no result code to keep.
    if (error.path_refused()) return DbError(Kind::InvalidPath, 0, std::move(error.message));
    return sqlite(error.extended_code, std::move(error.message));
}

DbError DbError::library_replaced() {
    // Uses the code SQLite has for a moved database file, so callers can treat it like a failure
    // SQLite reported. The extended code is 1032, and code() gives its low byte, 8
    // (SQLITE_READONLY).
    return DbError(Kind::Sqlite, SQLITE_READONLY_DBMOVED, std::string(kLibraryReplacedText));
}

// Doubled braces print as single ones. For the kinds with a text argument the whole display
// sentence is quoted, not just the name or index: index 3 gives InvalidColumnIndex("Invalid column
// index: 3").
std::string DbError::debug_text() const {
    switch (kind_) {
        case Kind::Sqlite:
            return fmt::format("SqliteFailure {{ code: {}, extended_code: {}, message: {} }}",
                               code(), extended_code_, debug_quote(text_));
        case Kind::QueryReturnedNoRows:
            return "QueryReturnedNoRows";
        case Kind::InvalidColumnName:
            return fmt::format("InvalidColumnName({})", debug_quote(text_));
        case Kind::InvalidColumnIndex:
            return fmt::format("InvalidColumnIndex({})", debug_quote(text_));
        case Kind::InvalidColumnType:
            return fmt::format("InvalidColumnType({})", debug_quote(text_));
        case Kind::InvalidPath:
            return fmt::format("InvalidPath({})", debug_quote(text_));
    }
    return text_;
}

}  // namespace qv::db

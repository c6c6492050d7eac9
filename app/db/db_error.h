#pragma once
// The one error type of the database layer. Its display text (`text()`) is what the command
// handlers put behind their prefixes ("Database error: {}", "Row error: {}", ...): SQLite's own
// message for a failure SQLite reported, or one of the layer's fixed texts. The debug text names
// the kind of failure and, for SQLite failures, carries the result codes; start-up prints it when
// the database cannot be opened.
#include <fmt/format.h>

#include <string>
#include <string_view>

#include "base/sqlite/error.h"

namespace qv::db {

// What a connection answers once its library file has been replaced under it.
inline constexpr std::string_view kLibraryReplacedText =
    "the library file was replaced while it was open (a restore); open the library again to use "
    "the new file";

// SQLite's storage classes, as a column value reports them.
enum class StorageClass { Null, Integer, Real, Text, Blob };

// "Null", "Integer", "Real", "Text" or "Blob".
std::string_view storage_class_name(StorageClass storage);

class DbError {
  public:
    enum class Kind {
        Sqlite,               // SQLite reported a failure; text is its message
        QueryReturnedNoRows,  // "Query returned no rows"
        InvalidColumnName,    // "Invalid column name: {}"
        InvalidColumnIndex,   // "Invalid column index: {}"
        InvalidColumnType,    // "Invalid column type {} at index: {}, name: {}"
        InvalidPath,          // "Invalid database path: {:?}", refused before SQLite saw it
    };

    // `extended_code` is SQLite's extended result code; the primary code is its low byte.
    static DbError sqlite(int extended_code, std::string message);
    static DbError no_rows();
    static DbError invalid_column_name(std::string_view name);
    static DbError invalid_column_index(int index);
    static DbError invalid_column_type(StorageClass found, int index, std::string_view name);
    // The SQLite layer's failure: Sqlite with its codes, or InvalidPath for a refused path.
    static DbError from_sqlite(sqlite::Error error);
    // The library file was given to another file while this connection had it open (a restore):
    // Sqlite with SQLITE_READONLY_DBMOVED and kLibraryReplacedText.
    static DbError library_replaced();

    Kind kind() const { return kind_; }
    int code() const { return extended_code_ & 0xff; }  // 0 unless kind() is Sqlite
    int extended_code() const { return extended_code_; }
    const std::string& text() const { return text_; }
    std::string debug_text() const;

    bool operator==(const DbError&) const = default;

  private:
    DbError(Kind kind, int extended_code, std::string text)
        : kind_(kind), extended_code_(extended_code), text_(std::move(text)) {}

    Kind kind_;
    int extended_code_;
    std::string text_;
};

}  // namespace qv::db

// `{}` gives the display text.
template <>
struct fmt::formatter<qv::db::DbError> : fmt::formatter<std::string_view> {
    auto format(const qv::db::DbError& error, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(error.text(), ctx);
    }
};

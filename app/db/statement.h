#pragma once
// A prepared statement and the row it is standing on. A Statement lives for one call of its user
// (no statement cache); it is finalised when it goes out of scope. Parameters are numbered ?1, ?2,
// ... and texts are copied when bound, so the bound values may be temporaries. Neither class is
// safe for concurrent use: they run on the thread that holds the connection.
#include <concepts>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "app/db/db_error.h"
#include "base/sqlite/statement.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qv::db {

// The current result row of a stepped Statement; valid until the next step or the statement's end.
// Columns are found by name (ASCII letters compared regardless of case, first match wins) and read
// by storage class, never coerced:
//   text           TEXT only
//   optional text  NULL (none) or TEXT
//   boolean        INTEGER only, 0 is false and any other value true
//   integer        INTEGER only
// A missing name gives "Invalid column name: {}"; any other storage class gives
// "Invalid column type {class} at index: {index}, name: {name}".
class Row {
  public:
    int column_count() const;
    std::string column_name(int index) const;
    StorageClass storage_class(int index) const;  // index must be below column_count()
    std::expected<int, DbError> column_index(std::string_view name) const;

    std::expected<std::string, DbError> text(std::string_view name) const;
    std::expected<std::optional<std::string>, DbError> optional_text(std::string_view name) const;
    std::expected<bool, DbError> boolean(std::string_view name) const;
    std::expected<std::int64_t, DbError> integer(std::string_view name) const;

    // By zero-based position; an index past the row gives "Invalid column index: {}".
    std::expected<std::string, DbError> text_at(int index) const;
    std::expected<std::optional<std::string>, DbError> optional_text_at(int index) const;
    std::expected<bool, DbError> boolean_at(int index) const;
    std::expected<std::int64_t, DbError> integer_at(int index) const;

    // Unchecked reads for a caller that has already looked at storage_class(index): the bytes of a
    // TEXT column, valid until the next step, and the value of an INTEGER column.
    std::string_view text_view_at(int index) const;
    std::int64_t int64_at(int index) const;

  private:
    friend class Statement;
    explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}
    std::expected<void, DbError> check(int index, StorageClass wanted, bool null_allowed) const;

    sqlite3_stmt* stmt_;
};

template <typename T>
concept TextParam = std::convertible_to<const T&, std::string_view>;

class Statement {
  public:
    Statement(Statement&& other) noexcept = default;
    Statement& operator=(Statement&& other) noexcept = default;

    // Binds parameter ?index (from 1): a text, a bool (as 0 or 1), any integer (as a signed 64-bit
    // value with the same bits), std::nullopt or nullptr (NULL), or an optional of these (NULL when
    // empty). A failure carries SQLite's message.
    template <typename T>
    std::expected<void, DbError> bind(int index, const T& value) {
        using V = std::remove_cvref_t<T>;
        if constexpr (std::same_as<V, std::nullopt_t> || std::same_as<V, std::nullptr_t>) {
            return bind_null(index);
        } else if constexpr (std::same_as<V, bool>) {
            return bind_int64(index, value ? 1 : 0);
        } else if constexpr (std::integral<V>) {
            return bind_int64(index, static_cast<std::int64_t>(value));
        } else if constexpr (TextParam<V>) {
            return bind_text(index, std::string_view(value));
        } else if constexpr (requires {
                                 value.has_value();
                                 *value;
                             }) {
            if (!value.has_value()) return bind_null(index);
            return bind(index, *value);
        } else {
            static_assert(sizeof(V) == 0, "no SQL form for this parameter type");
        }
    }

    // Binds the values to ?1, ?2, ... in order; the first failure ends the binding.
    template <typename... T>
    std::expected<void, DbError> bind_all(const T&... values) {
        std::expected<void, DbError> result;
        [[maybe_unused]] int index = 0;
        (void)((result = bind(++index, values), static_cast<bool>(result)) && ...);
        return result;
    }

    // Advances to the next row: true when a row is available (see row()), false when the statement
    // has run to its end. A failure carries SQLite's message.
    std::expected<bool, DbError> step();
    Row row() const { return Row(stmt_.get()); }

  private:
    friend class Database;
    Statement(sqlite3* db, sqlite::Statement stmt) : db_(db), stmt_(std::move(stmt)) {}
    std::expected<void, DbError> bind_null(int index);
    std::expected<void, DbError> bind_int64(int index, std::int64_t value);
    std::expected<void, DbError> bind_text(int index, std::string_view value);

    sqlite3* db_ = nullptr;
    sqlite::Statement stmt_;
};

}  // namespace qv::db

#pragma once
// Reading the rows of a prepared, bound statement through a row reader: a callable that takes a
// const Row& and returns std::expected<T, DbError> (prompt_from_row and its siblings, or a lambda).
#include <expected>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/db/statement.h"

namespace qv::db {

template <typename Reader>
using RowRecord = typename std::invoke_result_t<Reader&, const Row&>::value_type;

// Steps the rows in SQLite's order and maps each right after it is stepped. The first failure, of
// stepping or of mapping, ends the reading and is returned alone (no partial list).
template <typename Reader>
std::expected<std::vector<RowRecord<Reader>>, DbError> collect_rows(Statement& statement,
                                                                    Reader&& reader) {
    std::vector<RowRecord<Reader>> records;
    while (true) {
        auto stepped = statement.step();
        if (!stepped) return std::unexpected(std::move(stepped.error()));
        if (!*stepped) return records;
        auto record = reader(statement.row());
        if (!record) return std::unexpected(std::move(record.error()));
        records.push_back(std::move(*record));
    }
}

// The first row mapped by the reader; "Query returned no rows" when there is none. Later rows are
// not looked at.
template <typename Reader>
std::expected<RowRecord<Reader>, DbError> read_one_row(Statement& statement, Reader&& reader) {
    auto stepped = statement.step();
    if (!stepped) return std::unexpected(std::move(stepped.error()));
    if (!*stepped) return std::unexpected(DbError::no_rows());
    return reader(statement.row());
}

}  // namespace qv::db

#pragma once
// An owned prepared statement, finalized when it goes away. Used on the thread of its connection.
#include <expected>
#include <memory>
#include <string_view>

#include "base/sqlite/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qv::sqlite {

struct Finalize {
    void operator()(sqlite3_stmt* stmt) const;
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// Prepares the first statement of `sql`. The statement is null when `sql` holds only blanks or
// comments; `tail`, when given, receives where the rest of the text begins.
std::expected<Statement, Error> prepare(sqlite3* db, std::string_view sql,
                                        const char** tail = nullptr);

// Runs every statement of `sql` (settings and the like), discarding any rows.
std::expected<void, Error> execute(sqlite3* db, const char* sql);

}  // namespace qv::sqlite

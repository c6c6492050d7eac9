#pragma once
// The failure of a call into SQLite, as the layer above words it: SQLite's extended result code
// and message, or a path the layer refused before SQLite saw it.
#include <string>

struct sqlite3;

namespace qv::sqlite {

struct Error {
    int extended_code = 0;  // 0: the path was refused (see open)
    std::string message;

    int code() const { return extended_code & 0xff; }  // the primary result code
    bool path_refused() const { return extended_code == 0; }
};

// The connection's own message and extended code when they belong to `rc`, else SQLite's text
// for the code itself; an I/O error whose cause was a full disk is SQLITE_FULL with its text
// "database or disk is full". `db` may be null.
Error error_of(sqlite3* db, int rc);

// True for the result codes that mean "another connection holds a lock, try again": BUSY and
// LOCKED, whatever their extended form.
bool is_busy(int rc);

}  // namespace qv::sqlite

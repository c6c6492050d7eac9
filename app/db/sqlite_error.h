#pragma once
// Turning a SQLite result code into a DbError (inside the database layer only).
#include "app/db/db_error.h"

struct sqlite3;

namespace qv::db {

// The connection's own message and extended code when they belong to `rc`, else SQLite's text
// for the code itself.
DbError error_from_connection(sqlite3* db, int rc);

}  // namespace qv::db

#pragma once
// The online copy of a live database with SQLite's backup interface, the one copy loop of the
// program (the pre-migration copy, the one-time copy of an old database and the snapshots).
#include <expected>

#include "base/sqlite/error.h"

struct sqlite3;

namespace qv::sqlite {

// Copies `source`'s "main" database over `target`'s, 256 pages a step with a 1 ms pause between
// steps, so another connection can keep writing the source meanwhile (a write restarts the copy
// inside SQLite). A step that meets a lock (is_busy) is retried after the pause; any other failure
// ends the copy with the target's message for it. Blocks until the copy is complete or failed.
std::expected<void, Error> copy_database(sqlite3* source, sqlite3* target);

}  // namespace qv::sqlite

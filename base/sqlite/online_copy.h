#pragma once
// The online copy of a live database with SQLite's backup interface, the one copy loop of the
// program (the pre-migration copy, the one-time copy of an old database and the snapshots).
#include <chrono>
#include <expected>

#include "base/sqlite/error.h"

struct sqlite3;

namespace qv::sqlite {

// How long the copy keeps trying while another connection holds a lock on the source.
inline constexpr std::chrono::milliseconds kCopyLockedLimit{30'000};

// Copies `source`'s "main" database over `target`'s, 256 pages a step with a 1 ms pause between
// steps, so another connection can keep writing the source meanwhile. A write by another
// connection between steps makes SQLite start the copy again; after two such restarts the rest is
// copied in one step, inside one read transaction of the source, which a writer of a WAL database
// goes on beside. So the copy ends whatever other programs write. A step that meets a lock
// (is_busy) is retried after the pause until the source has been locked for `locked_limit` in a
// row; the copy then gives up, saying so in its message. Any other failure ends the copy with the
// target's message for it. Blocks until the copy is complete or failed.
std::expected<void, Error> copy_database(sqlite3* source, sqlite3* target,
                                         std::chrono::milliseconds locked_limit = kCopyLockedLimit);

}  // namespace qv::sqlite

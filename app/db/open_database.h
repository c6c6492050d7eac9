#pragma once
// Opening the library file at start-up: the connection, its pragmas, the schema, the schema
// migrations and the optimiser, in that order. Runs once, on the thread that will hand the
// connection to AppState.
#include <expected>
#include <filesystem>

#include "app/db/database.h"

namespace qv::db {

// Opens (creating when missing) the database at `path` with OPEN_FLAGS and a 5-second busy
// time-out, then prepares it:
//   1. the pragma batch (WAL, ...), 2. the schema batch,
//   3. reads PRAGMA user_version,
//   4. adds prompts.version_seq when it is missing (see add_version_seq),
//   5. when user_version <= 1: migrates a version-0 file that still has prompts.tags to version 1
//      (printing "Migrating database to schema v1 (normalising tags and categories)...", taking the
//      copy <stem>.pre-v1.db beside it first, a failed copy only printing "WARNING: could not
//      snapshot the database before migrating: {}", then "Migration to v1 complete"), and sets
//      user_version to SCHEMA_VERSION; a higher user_version is left untouched,
//   6. "PRAGMA optimize;".
// The first failure ends it: the connection is closed and the error returned.
std::expected<Database, DbError> open_database(const std::filesystem::path& path);

}  // namespace qv::db

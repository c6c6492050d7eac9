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
//      copy <stem>.pre-v1.db beside it first, then "Migration to v1 complete"), and sets
//      user_version to SCHEMA_VERSION; a higher user_version is left untouched. A copy that cannot
//      be made ends it with "could not snapshot the database before migrating, so it was not
//      migrated: {cause}", the library as it was,
//   6. "PRAGMA optimize;".
// The first failure ends it: the connection is closed and the error returned. Where that failure
// came from a full disk or a read-only folder (which keep SQLite from reading a library in WAL
// mode at all), a library of the current schema is opened for reading only instead, saying so on
// standard error: every change is then refused with "database or disk is full", or with "the
// folder {folder} is read-only: the library can be read but not changed". An older library fails
// with "the library needs changes before it can be used, and they cannot be written: {reason}";
// a library that cannot be read in a read-only folder fails with "{error} (the folder {folder} is
// read-only)".
std::expected<Database, DbError> open_database(const std::filesystem::path& path);

}  // namespace qv::db

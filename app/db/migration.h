#pragma once
// The schema changes that start-up makes to an older library file. Each runs on a connection that
// its caller holds alone (during start-up, before the connection is shared).
#include <expected>
#include <filesystem>

#include "app/db/database.h"

namespace qv::db {

// Adds prompts.version_seq. In the same transaction each prompt's version_seq is raised to the
// highest version_number already stored for it, so that new versions never take a number in use.
std::expected<void, DbError> add_version_seq(Database& db);

// The version-1 migration from the legacy layout (a `tags` JSON column on prompts and hidden
// "_temp_tag_"/"_temp_category_" prompt rows standing in for registry entries): fills the tag and
// category registries and the prompt's tag links, deletes the hidden rows and drops the column,
// all in one deferred transaction; any failure rolls everything back. Prints
// "Removed {} hidden registry rows".
std::expected<void, DbError> migrate_to_v1(Database& db);

// A full copy of the connection's main database at `destination`, made with SQLite's online backup
// into a new file: whatever had the name (a stale copy, a link, an empty folder) and the side files
// SQLite would find beside it are removed first, the file is created exclusively and opened
// without following a link, and it is flushed to the disk; prints "Pre-migration snapshot written
// to {:?}" once the copy is complete. An unfinished copy is removed.
std::expected<void, DbError> write_pre_migration_snapshot(Database& db,
                                                          const std::filesystem::path& destination);

}  // namespace qv::db

#pragma once
// The one-time copy of a database left beside the executable into the data folder.
#include <expected>
#include <filesystem>
#include <string>

namespace qv::startup {

// True when nothing exists at `db_path`, a regular file exists at `old_path` and the two paths
// differ. On purpose a prompts.db beside the program that is a folder (or anything else but a
// file) is not copied: there is no database in it to bring along.
bool should_copy_old_database(const std::filesystem::path& old_path,
                              const std::filesystem::path& db_path);

// Copies the database through SQLite's online backup, so that committed data still in the old
// file's write-ahead log comes along (a byte copy of the main file alone would lose it). On failure
// nothing is left at `db_path`; the error is SQLite's or the system's text.
std::expected<void, std::string> copy_old_database(const std::filesystem::path& old_path,
                                                   const std::filesystem::path& db_path);

// The start-up step: checks, prints "Migrating database from {:?} to {:?}", copies, and prints
// "Database migrated successfully" or "Migration failed: {}". Never stops the start.
void migrate_old_database(const std::filesystem::path& old_path,
                          const std::filesystem::path& db_path);

}  // namespace qv::startup

#pragma once
#include <filesystem>
#include <string_view>
#include <vector>

#include "backup/backup_config.h"
#include "backup/backup_error.h"

namespace qv::backup {

// A snapshot is any entry whose name has the extension "sqlite" exactly (after the last ".",
// case-sensitive; a name that starts with "." and has no other "." has none), file or not.
bool is_snapshot_name(std::string_view file_name);

// The snapshots in `backup_dir`, sorted by name bytes (for our names: oldest first). A missing
// folder gives an empty list; entries that cannot be read are skipped; a folder that cannot be
// listed fails with "list snapshots in {folder}: " and the system error.
BackupResult<std::vector<std::filesystem::path>> list_snapshots(const BackupConfig& config);

// The snapshots of list_snapshots, oldest first by what can be told of their age, for pruning and
// the restore. That is the order of the names, except for a name the program gives
// ("prompts_YYYYMMDD_HHMMSS.sqlite") that a clock set wrong must have given: one later than the
// clock now, or one whose file was written before the file of a snapshot with an older such name.
// Those count as older than all the others (in the order of their names among themselves), so a
// clock once set ahead never makes them outrank what was written since.
BackupResult<std::vector<std::filesystem::path>> snapshots_oldest_first(const BackupConfig& config);

}  // namespace qv::backup

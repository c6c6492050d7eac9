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
// listed fails with the system error.
BackupResult<std::vector<std::filesystem::path>> list_snapshots(const BackupConfig& config);

}  // namespace qv::backup

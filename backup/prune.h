#pragma once
#include <filesystem>

#include "backup/backup_config.h"
#include "backup/backup_error.h"

namespace qv::backup {

// Removes the oldest snapshots (snapshots_oldest_first) and their sidecars until `keep` remain,
// never `just_made` (the snapshot the caller has just written; empty for none), whatever its
// name. A file that cannot be removed is reported as a warning under "backup" and skipped; only
// the listing can fail. Short file-system work; never touches anything outside `backup_dir`.
BackupResult<void> prune_snapshots(const BackupConfig& config,
                                   const std::filesystem::path& just_made = {});

}  // namespace qv::backup

#pragma once
#include "backup/backup_config.h"
#include "backup/backup_error.h"

namespace qv::backup {

// Removes the oldest snapshots and their sidecars until `keep` remain. A file that cannot be
// removed is reported as a warning under "backup" and skipped; only the listing can fail. Short
// file-system work; never touches anything outside `backup_dir`.
BackupResult<void> prune_snapshots(const BackupConfig& config);

}  // namespace qv::backup

#pragma once
// Bringing back the newest sound snapshot when the live database is damaged. Runs at start-up,
// before the application opens the database, so nothing else uses the live file meanwhile.
#include "backup/backup_config.h"
#include "backup/backup_error.h"

namespace qv::backup {

// Tries the snapshots newest first and installs the first that passes verification and, when it
// has a sidecar, the SHA-256 comparison (a rejected one is a warning "skipping invalid backup
// {path}: {error}"). The damaged live file and its -wal and -shm are kept under
// "{name}.{stamp}.damaged"; the snapshot is copied to a temporary file, flushed to the disk and
// renamed over `db_path`, so the live name always holds a whole file. Errors: "no valid backup
// found", "failed to remove {side file}" over the system error (nothing installed), or a
// file-system error.
BackupResult<void> restore_latest_valid_snapshot(const BackupConfig& config);

// The start-up check. A missing `db_path` or a sound one is left alone. A damaged one (not a
// database, failing the integrity check, no `prompts` table) gives the warning "database corrupt:
// {error}; attempting restore" and the restore's result, which keeps aside the -wal and -shm as
// they were before the check opened the file (the engine folds and deletes them meanwhile). A
// file that could not be checked (busy past the time-out, permission, I/O) is left alone and the
// check's error returned. Writes no output of its own.
BackupResult<void> verify_or_restore(const BackupConfig& config);

}  // namespace qv::backup

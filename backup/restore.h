#pragma once
// Bringing back the newest sound snapshot when the live database is damaged. Runs at start-up,
// before the application opens the database; other programs (qv-call, say) may have the library
// open and write it meanwhile.
#include <chrono>

#include "backup/backup_config.h"
#include "backup/backup_error.h"
#include "base/sqlite/online_copy.h"

namespace qv::backup {

// How long a restore waits while another program holds the library's write lock.
inline constexpr std::chrono::milliseconds kRestoreLockedLimit = sqlite::kCopyLockedLimit;

// Tries the snapshots newest first (snapshots_oldest_first) and installs the first that passes
// verification and, when it has a sidecar, the SHA-256 comparison (a rejected one is a warning
// "skipping invalid backup {path}: {error}"). The snapshot is copied to a new temporary file
// "{db_path}.restoring" (whatever had that name is removed first, a link included) and flushed to
// the disk. Then, under the library's write lock, the damaged live file and its -wal and -shm are
// kept under "{name}.{stamp}.damaged" and the copy is renamed over `db_path`, so the live name
// always holds a whole file and no other program's change is committed to the old file after it
// was kept aside: a program that had the library open finds it replaced at its next commit. While
// another program holds the lock the restore warns "{db_path} is in use by another program;
// waiting up to {s} s for it to finish before the restore" and waits up to `locked_limit`; a file
// the engine cannot open or read as a database, which no program can write, is replaced unlocked.
// Errors: "no valid backup found", "failed to remove {side file}" over the system error (nothing
// installed), "the restore gave up after {db_path} was locked by another program for {s} s" over
// the engine's message, or a file-system error.
BackupResult<void> restore_latest_valid_snapshot(
    const BackupConfig& config, std::chrono::milliseconds locked_limit = kRestoreLockedLimit);

// The start-up check. A missing `db_path` or a sound one is left alone. A damaged one (not a
// database, failing the integrity check, no `prompts` table) gives the warning "database corrupt:
// {error}; attempting restore" and the restore's result. Where the check folded the -wal into the
// file and deleted it and the -shm (the engine does when no other program has the file open), the
// restore keeps aside the copies made of them before the check opened the file. A
// file that could not be checked (busy past the time-out, permission, I/O) is left alone and the
// check's error returned. Writes no output of its own.
BackupResult<void> verify_or_restore(const BackupConfig& config,
                                     std::chrono::milliseconds locked_limit = kRestoreLockedLimit);

}  // namespace qv::backup

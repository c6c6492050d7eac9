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
// "skipping invalid backup {path}: {error}"). The snapshot's pages are written into the live file
// through SQLite, under the library's write lock, the one every program that writes the library
// takes for each change: the file keeps its name, log and index, so a program that opens the
// library at any moment waits for the lock or works on the restored library, and one that had it
// open goes on with the restored library. Under the lock, before anything is written, the damaged
// file and its -wal and -shm are copied to "{name}.{stamp}.damaged". While another program holds
// the lock the restore warns "{db_path} is in use by another program; waiting up to {s} s for it
// to finish before the restore" and waits up to `locked_limit`. A file SQLite cannot read as a
// database (which no program can write through SQLite either), or cannot write the snapshot's
// pages into, is replaced instead by a copy of the snapshot made under the new name
// "{db_path}.restoring" (whatever had that name is removed first, a link or a folder included)
// and renamed over it; its set is kept aside under the same names, and a program that had it open
// finds the file replaced at its next commit. An entry at the library's name or beside it that is
// not a regular file stops the restore, named. Errors: "no valid backup found", "the restore gave
// up after {db_path} was locked by another program for {s} s" over the engine's message, "failed
// to write {snapshot} into {db_path}" over the engine's message (a full disk: "database or disk is
// full"), "failed to remove {side file}" over the system error (nothing installed), or a
// file-system error.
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

#pragma once
// Snapshots: complete copies of the live database made with the engine's online backup while the
// application keeps writing, named after the UTC second at which they were started.
#include <filesystem>
#include <string>

#include "backup/backup_config.h"
#include "backup/backup_error.h"
#include "base/time_text.h"

namespace qv::backup {

// "20250102_030405": year, month, day, "_", hour, minute, second, zero-padded (years 0 to 9999).
std::string snapshot_stamp(UtcTime time);
// "prompts_" + stamp + ".sqlite".
std::string snapshot_file_name(UtcTime time);

// Copies `db_path` into `backup_dir` (created with its parents when missing), verifies the copy,
// writes its sidecar and returns the snapshot's path. The copy is made under a temporary name of
// this writer's own (SnapshotTemporaries), after the temporary files that earlier runs left are
// removed, and takes its final name only once its sidecar is written; an older snapshot of the
// same name is replaced, its -wal and -shm removed first. A failure leaves no snapshot behind.
// Blocks, possibly for long: meant for the pool for blocking work. Errors: "create backup dir
// {dir}" over the system error, the engine's message, the verification's error, or a file-system
// error.
BackupResult<std::filesystem::path> create_snapshot(const BackupConfig& config);

}  // namespace qv::backup

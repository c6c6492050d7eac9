#pragma once
// Snapshots: complete copies of the live database made with the engine's online backup while the
// application keeps writing, named after the UTC second at which they were started.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "backup/backup_config.h"
#include "backup/backup_error.h"
#include "base/sqlite/online_copy.h"
#include "base/time_text.h"

namespace qv::backup {

// "20250102_030405": year, month, day, "_", hour, minute, second, zero-padded (years 0 to 9999).
std::string snapshot_stamp(UtcTime time);
// "prompts_" + stamp + ".sqlite".
std::string snapshot_file_name(UtcTime time);
// The stamp of a name snapshot_file_name gives ("20250102_030405"), or empty for any other name.
std::string_view snapshot_stamp_of(std::string_view file_name);

// Copies `db_path` into `backup_dir` (created with its parents when missing), verifies the copy,
// writes its sidecar and returns the snapshot's path. The copy is made under a temporary name of
// this writer's own (SnapshotTemporaries), after the temporary files that earlier runs left are
// removed, and takes its final name only once its sidecar is written; an older snapshot of the
// same name is replaced, its -wal and -shm removed first. A failure leaves no snapshot behind.
// While another program holds the live database locked, the copy waits; it gives up once the lock
// has been held for `locked_limit` on end, all of the copy's waits counted, and its error says so
// (sqlite::copy_database). Blocks, possibly for long: meant for the pool for blocking work.
// Errors: "create backup dir {dir}" over the system error, the engine's message, the
// verification's error, or a file-system error; a full disk is "database or disk is full" or the
// system's "No space left on device" wherever it is met.
BackupResult<std::filesystem::path> create_snapshot(
    const BackupConfig& config, std::chrono::milliseconds locked_limit = sqlite::kCopyLockedLimit);

}  // namespace qv::backup

#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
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

// The snapshots of list_snapshots, oldest first. A snapshot's age is told by the number in its
// sidecar (SnapshotMetadata::sequence), never by its file's times, which a copy of the folder or a
// backup tool changes. Those without a number (made before snapshots had numbers, or whose
// sidecar is missing or cannot be read) count as older than all the numbered ones, in the order
// of their names; a name snapshot_file_name gives that is later than the clock now comes first
// among them, so a clock once set ahead never makes them outrank what was written since.
BackupResult<std::vector<std::filesystem::path>> snapshots_oldest_first(const BackupConfig& config);

// The number in the sidecar of `snapshot`; none when it has none or it cannot be read.
std::optional<std::uint64_t> snapshot_sequence(const std::filesystem::path& snapshot);

// The number for a snapshot made now: one more than the highest of the listed snapshots (1 when
// none has one). Errors: those of list_snapshots.
BackupResult<std::uint64_t> next_snapshot_sequence(const BackupConfig& config);

}  // namespace qv::backup

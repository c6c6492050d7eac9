#pragma once
// The sidecar beside each snapshot: a small JSON file recording the snapshot's size and SHA-256,
// the live database's schema version, when the metadata was made and the snapshot's number.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "backup/backup_error.h"
#include "base/time_text.h"

namespace qv::backup {

// The producer version written into every sidecar; it does not follow the program's version.
inline constexpr std::string_view kMetadataAppVersion = "0.1.0";

struct SnapshotMetadata {
    std::string app_version;
    std::uint64_t schema_version = 0;  // PRAGMA user_version, bit for bit
    std::string created_at;            // see to_trimmed_json_time_text
    std::uint64_t size = 0;            // the snapshot file's length in bytes
    std::string sha256;                // 64 lower-case hex digits when written by us
    // The snapshot's place among the others: one more than the highest number of those kept when
    // it was made. None in the sidecars of snapshots made before they were numbered.
    std::optional<std::uint64_t> sequence;
    bool operator==(const SnapshotMetadata&) const = default;
};

// The snapshot's path with the extension "sqlite" replaced by "json".
std::filesystem::path sidecar_path(const std::filesystem::path& snapshot);

// "{", each field on its own line as `  "key": value` separated by ",", "}" with no final line
// break; "sequence" comes last, and only when the metadata has one.
std::string sidecar_text(const SnapshotMetadata& metadata);

// Strict reading: one JSON object (or an array of the values in order, "sequence" optional at
// the end), surrounded only by white space, no byte-order mark; all keys but "sequence" required,
// none twice, other keys skipped; the numbers non-negative 64-bit integers, the rest strings.
// Fails with the reader's message.
BackupResult<SnapshotMetadata> parse_sidecar(std::string_view text);

// The metadata of `snapshot`: its size and SHA-256, the current time, and the user_version of the
// live database at `db_path` (0 when it cannot be read, never a failure). Blocks.
BackupResult<SnapshotMetadata> build_snapshot_metadata(const std::filesystem::path& db_path,
                                                       const std::filesystem::path& snapshot);
// The same with the snapshot's SHA-256 (or the failure to compute it) already at hand.
BackupResult<SnapshotMetadata> build_snapshot_metadata(const std::filesystem::path& db_path,
                                                       const std::filesystem::path& snapshot,
                                                       BackupResult<std::string> digest);

}  // namespace qv::backup

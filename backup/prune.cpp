/*
 * Deletes surplus snapshots in one pass over the oldest-first listing, each followed by its
 * sidecar, while a countdown decides when to stop.
 */
#include "backup/prune.h"

#include "backup/files.h"
#include "backup/listing.h"
#include "backup/metadata.h"
#include "base/diag.h"

namespace qv::backup {

BackupResult<void> prune_snapshots(const BackupConfig& config,
                                   const std::filesystem::path& just_made) {
    auto snapshots = snapshots_oldest_first(config);
    if (!snapshots) return std::unexpected(std::move(snapshots.error()));
    if (snapshots->size() <= config.keep) return {};
    // The return above keeps this unsigned subtraction from wrapping: 7 snapshots with a keep of 5
    // give 2.
    std::size_t excess = snapshots->size() - static_cast<std::size_t>(config.keep);
    for (const auto& snapshot : *snapshots) {
        if (excess == 0) break;
        // Passed over without using up the count, so the next in line goes instead, if there is
        // one.
        if (!just_made.empty() && snapshot == just_made) continue;
        // Counted before the attempt, so a failed removal doesn't cost a newer snapshot its place.
        --excess;
        if (const int err = remove_file(snapshot)) {
            diag::warn("backup", "failed to remove {}: {}", snapshot.string(), os_error_text(err));
        }
        const auto sidecar = sidecar_path(snapshot);
        if (!path_exists(sidecar)) continue;
        if (const int err = remove_file(sidecar)) {
            diag::warn("backup", "failed to remove {}: {}", sidecar.string(), os_error_text(err));
        }
    }
    return {};
}

}  // namespace qv::backup

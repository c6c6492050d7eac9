/*
 * Finds the snapshots in the backup folder, works out the number for a new one and orders them by
 * age. list_snapshots filters the folder by name and sorts the paths; the two functions that need
 * ages then read the sidecars through snapshot_sequence. Nothing is cached, so a call reads the
 * folder afresh.
 */
#include "backup/listing.h"

#include <algorithm>
#include <limits>
#include <string>
#include <system_error>

#include "backup/files.h"
#include "backup/metadata.h"
#include "backup/snapshot.h"
#include "base/time_text.h"
#include "base/whole_file.h"

namespace qv::backup {

std::optional<std::uint64_t> snapshot_sequence(const std::filesystem::path& snapshot) {
    auto text = read_file(sidecar_path(snapshot));
    if (!text) return std::nullopt;
    auto metadata = parse_sidecar(*text);
    if (!metadata) return std::nullopt;
    return metadata->sequence;
}

BackupResult<std::uint64_t> next_snapshot_sequence(const BackupConfig& config) {
    auto listed = list_snapshots(config);
    if (!listed) return std::unexpected(std::move(listed.error()));
    std::uint64_t highest = 0;
    // A snapshot without a readable number counts as 0, so an empty folder gives 1, and numbers 3
    // and 7 give 8 rather than filling the gap.
    for (const auto& path : *listed)
        highest = std::max(highest, snapshot_sequence(path).value_or(0));
    // Past the largest number the last one is given again; the names then tell those apart.
    return highest == std::numeric_limits<std::uint64_t>::max() ? highest : highest + 1;
}

bool is_snapshot_name(std::string_view name) {
    const auto dot = name.rfind('.');
    // "a.sqlite-wal" is left out, as its text after the last dot is "sqlite-wal"; ".sqlite" is
    // left out because its dot is at 0.
    return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "sqlite";
}

BackupResult<std::vector<std::filesystem::path>> list_snapshots(const BackupConfig& config) {
    std::vector<std::filesystem::path> snapshots;
    if (!path_exists(config.backup_dir)) return snapshots;
    std::error_code ec;
    std::filesystem::directory_iterator it(config.backup_dir, ec);
    if (ec) {
        return std::unexpected(BackupError::context(
            "list snapshots in " + config.backup_dir.string(), os_error(ec.value())));
    }
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        const auto name = it->path().filename();
        if (is_snapshot_name(name.native())) snapshots.push_back(config.backup_dir / name);
    }
    // The folder is read in no set order; snapshots_oldest_first relies on this sort for the order
    // of names within its groups.
    std::sort(snapshots.begin(), snapshots.end());
    return snapshots;
}

BackupResult<std::vector<std::filesystem::path>> snapshots_oldest_first(
    const BackupConfig& config) {
    auto listed = list_snapshots(config);
    if (!listed) return listed;
    const std::string now = snapshot_stamp(now_utc());
    // `listed` is in the order of the names, which the stable sort keeps among equal numbers.
    std::vector<std::filesystem::path> ahead, unnumbered;
    std::vector<std::pair<std::uint64_t, std::filesystem::path>> numbered;
    for (auto& path : *listed) {
        if (const auto sequence = snapshot_sequence(path)) {
            numbered.emplace_back(*sequence, std::move(path));
            continue;
        }
        const std::string name = path.filename().string();
        // A name that yields an empty stamp goes to `unnumbered`; other stamps are compared with
        // the present one as text.
        const std::string_view stamp = snapshot_stamp_of(name);
        (!stamp.empty() && stamp > std::string_view(now) ? ahead : unnumbered)
            .push_back(std::move(path));
    }
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Numbers 5 and 2, one unnumbered path and one ahead of the clock come out as ahead,
    // unnumbered, 2, 5.
    std::vector<std::filesystem::path> ordered = std::move(ahead);
    for (auto& path : unnumbered) ordered.push_back(std::move(path));
    for (auto& [sequence, path] : numbered) ordered.push_back(std::move(path));
    return ordered;
}

}  // namespace qv::backup

#include "backup/listing.h"

#include <algorithm>
#include <system_error>

#include "backup/files.h"

namespace qv::backup {

bool is_snapshot_name(std::string_view name) {
    const auto dot = name.rfind('.');
    return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "sqlite";
}

BackupResult<std::vector<std::filesystem::path>> list_snapshots(const BackupConfig& config) {
    std::vector<std::filesystem::path> snapshots;
    if (!path_exists(config.backup_dir)) return snapshots;
    std::error_code ec;
    std::filesystem::directory_iterator it(config.backup_dir, ec);
    if (ec) return std::unexpected(os_error(ec.value()));
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        const auto name = it->path().filename();
        if (is_snapshot_name(name.native())) snapshots.push_back(config.backup_dir / name);
    }
    std::sort(snapshots.begin(), snapshots.end());
    return snapshots;
}

}  // namespace qv::backup

#include "backup/listing.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <system_error>

#include "backup/files.h"
#include "backup/snapshot.h"
#include "base/time_text.h"

namespace qv::backup {
namespace {

constexpr std::string_view kPrefix = "prompts_";
constexpr std::string_view kExtension = ".sqlite";

// The stamp of a name the program gives ("20250102_030405"), or empty for any other name.
std::string_view stamp_of(std::string_view name) {
    constexpr std::size_t kStamp = 15;
    if (name.size() != kPrefix.size() + kStamp + kExtension.size() || !name.starts_with(kPrefix) ||
        !name.ends_with(kExtension)) {
        return {};
    }
    const std::string_view stamp = name.substr(kPrefix.size(), kStamp);
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        const bool digit = stamp[i] >= '0' && stamp[i] <= '9';
        if (i == 8 ? stamp[i] != '_' : !digit) return {};
    }
    return stamp;
}

// When the file was last written; the oldest possible time when that cannot be told.
timespec written_at(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return timespec{};
    return st.st_mtim;
}

bool earlier(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

bool is_snapshot_name(std::string_view name) {
    const auto dot = name.rfind('.');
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
    std::sort(snapshots.begin(), snapshots.end());
    return snapshots;
}

BackupResult<std::vector<std::filesystem::path>> snapshots_oldest_first(
    const BackupConfig& config) {
    auto listed = list_snapshots(config);
    if (!listed) return listed;
    const std::string now = snapshot_stamp(now_utc());
    std::vector<std::filesystem::path> doubtful, trusted;
    // The stamped names come in the order of their stamps; `latest` is the newest file time of
    // those before.
    bool seen_stamped = false;
    timespec latest{};
    for (auto& path : *listed) {
        const std::string name = path.filename().string();
        const std::string_view stamp = stamp_of(name);
        if (stamp.empty()) {
            trusted.push_back(std::move(path));
            continue;
        }
        const timespec written = written_at(path);
        const bool ahead = stamp > std::string_view(now);
        const bool out_of_order = seen_stamped && earlier(written, latest);
        if (!seen_stamped || earlier(latest, written)) latest = written;
        seen_stamped = true;
        (ahead || out_of_order ? doubtful : trusted).push_back(std::move(path));
    }
    doubtful.insert(doubtful.end(), std::make_move_iterator(trusted.begin()),
                    std::make_move_iterator(trusted.end()));
    return doubtful;
}

}  // namespace qv::backup

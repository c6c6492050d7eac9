#pragma once
// The backup settings, built once at start-up and copied to each user; the backup component only
// reads them.
#include <chrono>
#include <cstdint>
#include <filesystem>

namespace qv::backup {

struct BackupConfig {
    std::filesystem::path db_path;                                  // the live database file
    std::filesystem::path backup_dir;                               // the folder of the snapshots
    std::chrono::nanoseconds interval{std::chrono::seconds(3600)};  // pause after each task run
    std::uint64_t keep = 3;  // newest snapshots that pruning leaves
};

}  // namespace qv::backup

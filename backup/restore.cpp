#include "backup/restore.h"

#include <fmt/format.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backup/files.h"
#include "backup/listing.h"
#include "backup/metadata.h"
#include "backup/sha256.h"
#include "backup/snapshot.h"
#include "backup/verify.h"
#include "base/diag.h"
#include "base/whole_file.h"

namespace qv::backup {
namespace {

constexpr int kAsideAttempts = 100;

// Why a candidate cannot be used, or nothing when it can.
std::optional<BackupError> reject_reason(const std::filesystem::path& candidate) {
    if (auto verified = verify_database(candidate); !verified) return verified.error();
    const auto sidecar = sidecar_path(candidate);
    if (!path_exists(sidecar)) return std::nullopt;
    auto text = read_file(sidecar);
    if (!text) return text.error();
    auto metadata = parse_sidecar(*text);
    if (!metadata) return metadata.error();
    auto digest = sha256_file(candidate);
    if (!digest) return digest.error();
    if (*digest != metadata->sha256) return BackupError::own("checksum mismatch");
    return std::nullopt;
}

constexpr const char* kLogSuffixes[] = {"-wal", "-shm"};

// The live database's -wal and -shm as they were before anything opened it. The check's
// read-write connection lets the engine fold the log into the file and delete both when it
// closes, so they are copied first, to be kept aside with the file should it be damaged. The
// copies ("{side}.found") go with this object.
class FoundLog {
  public:
    explicit FoundLog(const std::filesystem::path& db_path) {
        for (const char* suffix : kLogSuffixes) {
            const auto side = with_suffix(db_path, suffix);
            const auto copy = with_suffix(side, ".found");
            remove_file_if_present(copy);  // a start that ended during its check left it
            if (!path_exists(side)) continue;
            std::error_code error;
            if (std::filesystem::copy_file(side, copy, error)) {
                copies_.emplace_back(suffix, copy);
            } else {
                remove_file_if_present(copy);
            }
        }
    }
    ~FoundLog() {
        for (const auto& [suffix, copy] : copies_) remove_file_if_present(copy);
    }
    FoundLog(const FoundLog&) = delete;
    FoundLog& operator=(const FoundLog&) = delete;

    // The copy of the side file `suffix` as found, or null when there was none to copy.
    const std::filesystem::path* copy_of(std::string_view suffix) const {
        for (const auto& [found, copy] : copies_) {
            if (found == suffix) return &copy;
        }
        return nullptr;
    }

  private:
    std::vector<std::pair<std::string, std::filesystem::path>> copies_;
};

// The names given to damaged files during one restore. Unless the snapshot took the live
// database's name, they are taken back where the file still has its own name, so a start whose
// restore fails leaves no new .damaged names behind.
class KeptAside {
  public:
    ~KeptAside() {
        if (done_) return;
        for (const auto& [original, aside] : names_) {
            if (path_exists(original)) remove_file_if_present(aside);
        }
    }
    void done() { done_ = true; }

    // Gives `file` a second name "{named_after}.{stamp}.damaged" ("-1", "-2", ... before
    // ".damaged" when taken). 0 or the error number.
    int keep(const std::filesystem::path& file, const std::filesystem::path& named_after,
             const std::string& stamp) {
        int err = EEXIST;
        for (int n = 0; n < kAsideAttempts && err == EEXIST; ++n) {
            const std::string suffix = n == 0 ? fmt::format(".{}.damaged", stamp)
                                              : fmt::format(".{}-{}.damaged", stamp, n);
            const auto aside = with_suffix(named_after, suffix);
            err = keep_aside(file, aside);
            if (err == 0) names_.emplace_back(file, aside);
        }
        return err;
    }

  private:
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> names_;
    bool done_ = false;
};

BackupResult<void> install(const std::filesystem::path& snapshot,
                           const std::filesystem::path& db_path, const FoundLog* found) {
    const auto temporary = with_suffix(db_path, ".restoring");
    if (auto copied = copy_file_synced(snapshot, temporary); !copied) {
        remove_file_if_present(temporary);
        return copied;
    }
    const auto fail = [&](BackupError error) -> BackupResult<void> {
        remove_file_if_present(temporary);
        return std::unexpected(std::move(error));
    };

    const std::string stamp = snapshot_stamp(now_utc());
    KeptAside kept;
    if (path_exists(db_path)) {
        if (const int err = kept.keep(db_path, db_path, stamp)) {
            return fail(BackupError::context("failed to keep " + db_path.string() + " aside",
                                             os_error(err)));
        }
    }
    // What the log was before the check is kept; the log itself must be gone before the
    // snapshot takes the name, or the engine would replay it into the restored file.
    for (const char* suffix : kLogSuffixes) {
        const auto side = with_suffix(db_path, suffix);
        const std::filesystem::path* copy = found ? found->copy_of(suffix) : nullptr;
        if (copy) {
            if (const int err = kept.keep(*copy, side, stamp)) {
                return fail(BackupError::context("failed to keep " + side.string() + " aside",
                                                 os_error(err)));
            }
        }
        if (!path_exists(side)) continue;
        int err = copy ? 0 : kept.keep(side, side, stamp);
        if (err == 0) err = remove_file(side);
        if (err != 0) {
            return fail(BackupError::context("failed to remove " + side.string(), os_error(err)));
        }
    }
    if (const int err = rename_file(temporary, db_path)) return fail(os_error(err));
    kept.done();
    qv::sync_folder(db_path.parent_path());
    return {};
}

BackupResult<void> restore(const BackupConfig& config, const FoundLog* found) {
    auto snapshots = list_snapshots(config);
    if (!snapshots) return std::unexpected(std::move(snapshots.error()));
    for (auto it = snapshots->rbegin(); it != snapshots->rend(); ++it) {
        if (auto reason = reject_reason(*it)) {
            diag::warn("backup", "skipping invalid backup {}: {}", it->string(), reason->display());
            continue;
        }
        return install(*it, config.db_path, found);
    }
    return std::unexpected(BackupError::own("no valid backup found"));
}

}  // namespace

BackupResult<void> restore_latest_valid_snapshot(const BackupConfig& config) {
    return restore(config, nullptr);
}

BackupResult<void> verify_or_restore(const BackupConfig& config) {
    if (!path_exists(config.db_path)) return {};
    const FoundLog found(config.db_path);
    auto checked = check_database(config.db_path);
    if (checked) return {};
    if (!checked.error().damaged) return std::unexpected(std::move(checked.error().error));
    diag::warn("backup", "database corrupt: {}; attempting restore",
               checked.error().error.display());
    return restore(config, &found);
}

}  // namespace qv::backup

#include "backup/restore.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backup/connection.h"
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

// The library's write lock, SQLite's own, which every program that writes the library takes for
// each change: the log's write lock, or the file's reserved lock without a log. While it is held
// no other program commits to the file, and one that had it open finds the file replaced at its
// next commit (app/db refuses it then) instead of writing on into the file kept aside.
class WriteLock {
  public:
    // Takes the lock; while another program holds it, says so once and waits up to `limit`. A
    // file the engine cannot open or read as a database (no program can write it through the
    // engine either) is not locked, and that is no failure.
    static BackupResult<WriteLock> take(const std::filesystem::path& db_path,
                                        std::chrono::milliseconds limit) {
        // Never created here: a missing library has nothing to lock or keep aside.
        auto connection = sqlite::open(db_path, sqlite::kOpenReadWrite);
        if (!connection) {
            if (connection.error().code() == SQLITE_CANTOPEN) return WriteLock(std::nullopt);
            return std::unexpected(BackupError::own(std::move(connection.error().message)));
        }
        // Closing it must change nothing of the damaged set: no log folded into the file, no log
        // or index deleted by name (SQLite skips both for a file that has moved, not for one
        // that stayed because the restore failed).
        (void)sqlite3_db_config(connection->get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        WriteLock lock(std::move(*connection));
        int rc = lock.begin(std::chrono::milliseconds(0));
        if (sqlite::is_busy(rc)) {
            diag::warn("backup",
                       "{} is in use by another program; waiting up to {} s for it to finish "
                       "before the restore",
                       db_path.string(), limit.count() / 1000.0);
            rc = lock.begin(limit);
        }
        if (rc == SQLITE_OK) return lock;
        const int primary = rc & 0xff;
        if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT ||
            primary == SQLITE_CANTOPEN) {
            lock.connection_.reset();
            return lock;
        }
        const BackupError cause = BackupError::own(error_message(*lock.connection_));
        if (sqlite::is_busy(rc)) {
            return std::unexpected(BackupError::context(
                fmt::format("the restore gave up after {} was locked by another program for {} s",
                            db_path.string(), limit.count() / 1000.0),
                cause));
        }
        return std::unexpected(
            BackupError::context("failed to lock " + db_path.string() + " for the restore", cause));
    }

    WriteLock(WriteLock&&) = default;
    WriteLock& operator=(WriteLock&&) = delete;
    ~WriteLock() {
        if (!connection_) return;
        // The connection wrote nothing. Once the file is replaced, closing it folds no log into
        // the old file and deletes no side file by name: SQLite leaves a moved file's log alone.
        (void)sqlite::execute(connection_->get(), "ROLLBACK");
    }

  private:
    explicit WriteLock(std::optional<Connection> connection) : connection_(std::move(connection)) {}

    int begin(std::chrono::milliseconds wait) {
        if (!connection_->set_busy_timeout(wait)) return SQLITE_ERROR;
        auto begun = sqlite::execute(connection_->get(), "BEGIN IMMEDIATE");
        return begun ? SQLITE_OK : begun.error().extended_code;
    }

    std::optional<Connection> connection_;
};

// Whether the side file holds something: the lock's own connection creates an empty log where
// there was none, or where the check's connection had folded in and deleted the one found.
bool holds_data(const std::filesystem::path& side) {
    auto length = file_length(side);
    return length && *length > 0;
}

BackupResult<void> install(const std::filesystem::path& snapshot,
                           const std::filesystem::path& db_path, const FoundLog& found,
                           std::chrono::milliseconds locked_limit) {
    // Made afresh: a stale file under the fixed name, or a link planted there, is removed, so
    // the copy never lands anywhere but in a new file of the data folder.
    const auto temporary = with_suffix(db_path, ".restoring");
    remove_file_if_present(temporary);
    if (auto copied = copy_file_synced(snapshot, temporary); !copied) {
        remove_file_if_present(temporary);
        return copied;
    }
    const auto fail = [&](BackupError error) -> BackupResult<void> {
        remove_file_if_present(temporary);
        return std::unexpected(std::move(error));
    };

    // From here until the new file has the name, no other program commits to the library.
    auto locked = WriteLock::take(db_path, locked_limit);
    if (!locked) return fail(std::move(locked.error()));

    const std::string stamp = snapshot_stamp(now_utc());
    KeptAside kept;
    if (path_exists(db_path)) {
        if (const int err = kept.keep(db_path, db_path, stamp)) {
            return fail(BackupError::context("failed to keep " + db_path.string() + " aside",
                                             os_error(err)));
        }
    }
    // The log as it stands now holds every change committed so far, those of a program still
    // writing included; where the check folded it in and deleted it, the copy made before the
    // check is kept instead. The index only mirrors the log and is rebuilt by whoever opens the
    // file first (this lock's connection included), so the copy made before is kept, or none.
    // Both names must be gone before the snapshot takes the library's name, or the engine would
    // replay the old log into the restored file.
    for (const char* suffix : kLogSuffixes) {
        const auto side = with_suffix(db_path, suffix);
        const std::filesystem::path* copy = found.copy_of(suffix);
        const bool side_exists = path_exists(side);
        const bool keep_side =
            side_exists && std::string_view(suffix) == "-wal" && holds_data(side);
        if (copy && !keep_side) {
            if (const int err = kept.keep(*copy, side, stamp)) {
                return fail(BackupError::context("failed to keep " + side.string() + " aside",
                                                 os_error(err)));
            }
        }
        if (!side_exists) continue;
        int err = keep_side ? kept.keep(side, side, stamp) : 0;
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

BackupResult<void> restore(const BackupConfig& config, const FoundLog& found,
                           std::chrono::milliseconds locked_limit) {
    auto snapshots = snapshots_oldest_first(config);
    if (!snapshots) return std::unexpected(std::move(snapshots.error()));
    for (auto it = snapshots->rbegin(); it != snapshots->rend(); ++it) {
        if (auto reason = reject_reason(*it)) {
            diag::warn("backup", "skipping invalid backup {}: {}", it->string(), reason->display());
            continue;
        }
        return install(*it, config.db_path, found, locked_limit);
    }
    return std::unexpected(BackupError::own("no valid backup found"));
}

}  // namespace

BackupResult<void> restore_latest_valid_snapshot(const BackupConfig& config,
                                                 std::chrono::milliseconds locked_limit) {
    const FoundLog found(config.db_path);
    return restore(config, found, locked_limit);
}

BackupResult<void> verify_or_restore(const BackupConfig& config,
                                     std::chrono::milliseconds locked_limit) {
    if (!path_exists(config.db_path)) return {};
    const FoundLog found(config.db_path);
    auto checked = check_database(config.db_path);
    if (checked) return {};
    if (!checked.error().damaged) return std::unexpected(std::move(checked.error().error));
    diag::warn("backup", "database corrupt: {}; attempting restore",
               checked.error().error.display());
    return restore(config, found, locked_limit);
}

}  // namespace qv::backup

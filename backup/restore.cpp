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

// Why a candidate cannot be used, or nothing when it can. `damaged` tells a candidate found unfit
// from one that could not be checked (busy, no permission), which says nothing about it.
struct Rejection {
    BackupError error;
    bool damaged = true;
};
std::optional<Rejection> reject_reason(const std::filesystem::path& candidate) {
    if (auto checked = check_database(candidate); !checked) {
        return Rejection{.error = std::move(checked.error().error),
                         .damaged = checked.error().damaged};
    }
    const auto sidecar = sidecar_path(candidate);
    if (!path_exists(sidecar)) return std::nullopt;
    auto text = read_file(sidecar);
    if (!text) return Rejection{.error = text.error()};
    auto metadata = parse_sidecar(*text);
    if (!metadata) return Rejection{.error = metadata.error()};
    auto digest = sha256_file(candidate);
    if (!digest) return Rejection{.error = digest.error()};
    if (*digest != metadata->sha256)
        return Rejection{.error = BackupError::own("checksum mismatch")};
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
            // Only a regular file: the check refuses anything else under the name.
            if (!path_exists(side) || irregular_entry(side, /*follow_links=*/false)) continue;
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
    // ".damaged" when taken), or with `Kept::as_copy` a copy of its bytes under that name (for a
    // file that stays in use and changes). 0 or the error number.
    enum class Kept { as_name, as_copy };
    int keep(const std::filesystem::path& file, const std::filesystem::path& named_after,
             const std::string& stamp, Kept how = Kept::as_name) {
        int err = EEXIST;
        for (int n = 0; n < kAsideAttempts && err == EEXIST; ++n) {
            const std::string suffix = n == 0 ? fmt::format(".{}.damaged", stamp)
                                              : fmt::format(".{}-{}.damaged", stamp, n);
            const auto aside = with_suffix(named_after, suffix);
            err = how == Kept::as_copy ? copy_aside(file, aside) : keep_aside(file, aside);
            if (err == 0) names_.emplace_back(file, aside);
        }
        return err;
    }

  private:
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> names_;
    bool done_ = false;
};

// Says once that another program holds the library, then waits for it up to `limit`.
template <typename Take>
auto take_waiting(const std::filesystem::path& db_path, std::chrono::milliseconds limit,
                  Take take) {
    auto taken = take(std::chrono::milliseconds(0));
    if (!taken && sqlite::is_busy(taken.error().extended_code)) {
        diag::warn("backup",
                   "{} is in use by another program; waiting up to {} s for it to finish before "
                   "the restore",
                   db_path.string(), limit.count() / 1000.0);
        return take(limit);
    }
    return taken;
}

BackupError gave_up(const std::filesystem::path& db_path, std::chrono::milliseconds limit,
                    std::string cause) {
    return BackupError::context(
        fmt::format("the restore gave up after {} was locked by another program for {} s",
                    db_path.string(), limit.count() / 1000.0),
        BackupError::own(std::move(cause)));
}

// The library's write lock, SQLite's own, which every program that writes the library takes for
// each change: the log's write lock, or the file's reserved lock without a log. While it is held
// no other program commits to the file, and one that had it open finds the file replaced at its
// next commit (app/db refuses it then) instead of writing on into the file kept aside.
class WriteLock {
  public:
    // Takes the lock (take_waiting). A file the engine cannot open or read as a database (no
    // program can write it through the engine either) is not locked, and that is no failure.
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
        auto begun = take_waiting(db_path, limit,
                                  [&](std::chrono::milliseconds wait) { return lock.begin(wait); });
        if (begun) return lock;
        const int primary = begun.error().code();
        if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT ||
            primary == SQLITE_CANTOPEN) {
            lock.connection_.reset();
            return lock;
        }
        if (sqlite::is_busy(begun.error().extended_code)) {
            return std::unexpected(gave_up(db_path, limit, std::move(begun.error().message)));
        }
        return std::unexpected(
            BackupError::context("failed to lock " + db_path.string() + " for the restore",
                                 BackupError::own(std::move(begun.error().message))));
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

    std::expected<void, sqlite::Error> begin(std::chrono::milliseconds wait) {
        if (auto set = connection_->set_busy_timeout(wait); !set) return set;
        return sqlite::execute(connection_->get(), "BEGIN IMMEDIATE");
    }

    std::optional<Connection> connection_;
};

// Whether the side file holds something: the lock's own connection creates an empty log where
// there was none, or where the check's connection had folded in and deleted the one found.
bool holds_data(const std::filesystem::path& side) {
    auto length = file_length(side);
    return length && *length > 0;
}

// The damaged set as it stands under the lock: the file, and the log where it holds something
// (every change committed so far, those of a program still writing included), else the copy of
// the log made before the check folded it in and deleted it; the index only mirrors the log, so
// the copy made before the check is kept, or none. `how` is how the file and the live log are
// kept: copied where they stay in use, named where they go.
BackupResult<void> keep_damaged_set(const std::filesystem::path& db_path, const FoundLog& found,
                                    const std::string& stamp, KeptAside& kept,
                                    KeptAside::Kept how) {
    if (path_exists(db_path)) {
        if (const int err = kept.keep(db_path, db_path, stamp, how)) {
            return std::unexpected(BackupError::context(
                "failed to keep " + db_path.string() + " aside", os_error(err)));
        }
    }
    for (const char* suffix : kLogSuffixes) {
        const auto side = with_suffix(db_path, suffix);
        const bool live_log = std::string_view(suffix) == "-wal" && holds_data(side);
        const std::filesystem::path* copy = found.copy_of(suffix);
        int err = 0;
        if (live_log) {
            err = kept.keep(side, side, stamp, how);
        } else if (copy) {
            err = kept.keep(*copy, side, stamp);
        }
        if (err != 0) {
            return std::unexpected(
                BackupError::context("failed to keep " + side.string() + " aside", os_error(err)));
        }
    }
    return {};
}

// The outcome of the restore in place: done, failed, or not possible for this file (SQLite cannot
// read it as a database, or cannot write the snapshot's pages into it), which then is replaced by
// a rename.
enum class InPlace { done, failed, not_possible };

// Writes the snapshot's pages into the live file through SQLite, under the write lock that every
// program writing the library takes, after keeping the damaged set aside as copies. The file keeps
// its name and its log and index stay where every program finds them, so a program that opens the
// library at any moment either waits for the lock or works on the restored library; the damaged
// set is copied while no program can commit to it.
InPlace restore_in_place(const std::filesystem::path& snapshot,
                         const std::filesystem::path& db_path, const FoundLog& found,
                         std::chrono::milliseconds locked_limit, BackupResult<void>& result) {
    const auto failed = [&](BackupError error) {
        result = std::unexpected(std::move(error));
        return InPlace::failed;
    };
    auto source = sqlite::open_immutable(snapshot);
    if (!source) return failed(BackupError::own(std::move(source.error().message)));
    // Never created here: a missing library has nothing to write into or keep aside.
    auto target = sqlite::open(db_path, sqlite::kOpenReadWrite);
    if (!target) {
        if (target.error().code() == SQLITE_CANTOPEN) return InPlace::not_possible;
        return failed(BackupError::own(std::move(target.error().message)));
    }
    auto copy = take_waiting(db_path, locked_limit, [&](std::chrono::milliseconds wait) {
        return sqlite::LockedCopy::lock(source->get(), target->get(), wait);
    });
    if (!copy) {
        const int primary = copy.error().code();
        if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT ||
            primary == SQLITE_READONLY) {
            return InPlace::not_possible;
        }
        if (sqlite::is_busy(copy.error().extended_code)) {
            return failed(gave_up(db_path, locked_limit, std::move(copy.error().message)));
        }
        return failed(
            BackupError::context("failed to lock " + db_path.string() + " for the restore",
                                 BackupError::own(std::move(copy.error().message))));
    }
    // From here until the commit, no other program commits to the library.
    KeptAside kept;
    if (auto aside = keep_damaged_set(db_path, found, snapshot_stamp(now_utc()), kept,
                                      KeptAside::Kept::as_copy);
        !aside) {
        return failed(std::move(aside.error()));
    }
    if (auto written = copy->finish(); !written) {
        return failed(BackupError::context(
            "failed to write " + snapshot.string() + " into " + db_path.string(),
            BackupError::own(std::move(written.error().message))));
    }
    kept.done();
    qv::sync_folder(db_path.parent_path());
    result = {};
    return InPlace::done;
}

// Installs the snapshot by renaming a copy of it over the library: for a file that SQLite cannot
// read as a database (which no program can then write through SQLite either, so none has the
// library's write lock to wait for, and it is replaced unlocked), or one it cannot write the
// snapshot's pages into (then under the write lock).
BackupResult<void> restore_by_rename(const std::filesystem::path& snapshot,
                                     const std::filesystem::path& db_path, const FoundLog& found,
                                     std::chrono::milliseconds locked_limit) {
    // Made afresh: a stale file under the fixed name, or a link planted there, is removed, so
    // the copy never lands anywhere but in a new file of the data folder.
    const auto temporary = with_suffix(db_path, ".restoring");
    if (const int err = remove_entry(temporary)) {
        return std::unexpected(
            BackupError::context("failed to remove " + temporary.string(), os_error(err)));
    }
    if (auto copied = copy_file_synced(snapshot, temporary); !copied) {
        remove_file_if_present(temporary);
        return std::unexpected(BackupError::context(
            "failed to copy " + snapshot.string() + " to " + temporary.string(), copied.error()));
    }
    const auto fail = [&](BackupError error) -> BackupResult<void> {
        remove_file_if_present(temporary);
        return std::unexpected(std::move(error));
    };

    // From here until the new file has the name, no other program commits to the library.
    auto locked = WriteLock::take(db_path, locked_limit);
    if (!locked) return fail(std::move(locked.error()));

    KeptAside kept;
    if (auto aside = keep_damaged_set(db_path, found, snapshot_stamp(now_utc()), kept,
                                      KeptAside::Kept::as_name);
        !aside) {
        return fail(std::move(aside.error()));
    }
    // Both names must be gone before the snapshot takes the library's name, or the engine would
    // replay the old log into the restored file.
    for (const char* suffix : kLogSuffixes) {
        const auto side = with_suffix(db_path, suffix);
        if (const int err = remove_file_if_present(side)) {
            return fail(BackupError::context("failed to remove " + side.string(), os_error(err)));
        }
    }
    if (const int err = rename_file(temporary, db_path)) return fail(os_error(err));
    kept.done();
    qv::sync_folder(db_path.parent_path());
    return {};
}

BackupResult<void> install(const std::filesystem::path& snapshot,
                           const std::filesystem::path& db_path, const FoundLog& found,
                           std::chrono::milliseconds locked_limit) {
    // An entry at the library's name or beside it that is no regular file is not the program's to
    // replace or remove; the restore stops and names it.
    if (auto usable = sqlite::check_entries(db_path); !usable) {
        return std::unexpected(BackupError::own(std::move(usable.error().message)));
    }
    BackupResult<void> result;
    if (restore_in_place(snapshot, db_path, found, locked_limit, result) != InPlace::not_possible) {
        return result;
    }
    return restore_by_rename(snapshot, db_path, found, locked_limit);
}

BackupResult<void> restore(const BackupConfig& config, const FoundLog& found,
                           std::chrono::milliseconds locked_limit) {
    auto snapshots = snapshots_oldest_first(config);
    if (!snapshots) return std::unexpected(std::move(snapshots.error()));
    // The first candidate that could not be checked, which a sound one may be.
    std::optional<BackupError> unchecked;
    for (auto it = snapshots->rbegin(); it != snapshots->rend(); ++it) {
        if (auto reason = reject_reason(*it)) {
            if (reason->damaged) {
                diag::warn("backup", "skipping invalid backup {}: {}", it->string(),
                           reason->error.display());
                continue;
            }
            const std::string text =
                fmt::format("could not check backup {}: {}", it->string(), reason->error.display());
            diag::warn("backup", "{}", text);
            if (!unchecked) unchecked = BackupError::own(text);
            continue;
        }
        return install(*it, config.db_path, found, locked_limit);
    }
    if (unchecked)
        return std::unexpected(BackupError::context("no valid backup found", *unchecked));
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

#include "backup/snapshot.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "backup/connection.h"
#include "backup/copy_digest.h"
#include "backup/early_sync.h"
#include "backup/files.h"
#include "backup/listing.h"
#include "backup/metadata.h"
#include "backup/sha256.h"
#include "backup/temporaries.h"
#include "backup/verify.h"
#include "base/sqlite/online_copy.h"
#include "base/sqlite/write_combining_vfs.h"
#include "base/whole_file.h"

namespace qv::backup {
namespace {

// A snapshot's name: the prefix, the stamp, the extension.
constexpr std::string_view kNamePrefix = "prompts_";
constexpr std::string_view kNameExtension = ".sqlite";

// Tells the digest (when there is one) and the early sync of the copy's writes.
class CopyWatch final : public sqlite::WriteWatcher {
  public:
    CopyWatch(CopyDigest* digest, EarlySync& early_sync)
        : digest_(digest), early_sync_(early_sync) {}
    void written(const void* data, int amount, long long offset) override {
        if (digest_ != nullptr) digest_->written(data, amount, offset);
        early_sync_.written(amount);
    }
    void truncating(long long size) override {
        if (digest_ != nullptr) digest_->truncating(size);
    }

  private:
    CopyDigest* digest_;
    EarlySync& early_sync_;
};

// The length of `db`'s "main" as the engine sees it, its log included; 0 when it cannot tell.
std::uint64_t database_bytes(sqlite3* db) {
    std::uint64_t bytes = 1;
    for (const char* pragma : {"PRAGMA page_count", "PRAGMA page_size"}) {
        auto statement = sqlite::prepare(db, pragma);
        if (!statement || sqlite3_step(statement->get()) != SQLITE_ROW) return 0;
        bytes *= static_cast<std::uint64_t>(sqlite3_column_int64(statement->get(), 0));
    }
    return bytes;
}

// Copies the live database's "main" into the copy of `files` while the application's connection
// may write, and gives the copy's SHA-256 when it could be taken from the writes (CopyDigest).
// The copy is this writer's own temporary until it is renamed, and a copy that does not finish is
// removed: the engine writes it without a journal and without syncs, in large writes on a thread
// of their own whose write-back starts at once, into disk space set aside for it first; it is
// synced in parts while it is written (EarlySync) and once more by finish_snapshot.
BackupResult<std::optional<std::string>> copy_database(const std::filesystem::path& db_path,
                                                       const SnapshotTemporaries& files,
                                                       std::chrono::milliseconds locked_limit) {
    const auto& dest = files.copy();
    // Through the layer, the source's pages are read a quarter megabyte at a time within each
    // step, and only a few are kept in memory: each is read once.
    auto source = open_connection(db_path, sqlite::write_combining_vfs());
    if (!source) return std::unexpected(std::move(source.error()));
    // Every wait for another program's lock is the copy's own, below, so the snapshot gives up
    // after the time its message names: the engine's busy time-out would add its 5 s to each
    // statement before the copy and to each step of it. The statements before the copy only
    // save work, and a lock held meanwhile just skips them.
    if (auto set = source->set_busy_timeout(std::chrono::milliseconds(0)); !set) {
        return std::unexpected(BackupError::own(std::move(set.error().message)));
    }
    (void)sqlite::execute(source->get(), "PRAGMA cache_size=16");
    // With the log's pages in the file, its first page on disk is the one the copy starts from;
    // a checkpoint that cannot finish only costs the digest (the file is hashed afterwards).
    (void)sqlite::execute(source->get(), "PRAGMA wal_checkpoint(PASSIVE)");
    files.reserve_copy_space(database_bytes(source->get()));
    auto digest = CopyDigest::foresee(source->get(), files.copy_fd());
    EarlySync early_sync(files.copy_fd());
    CopyWatch watch(digest.get(), early_sync);
    {
        auto target = open_connection(dest, sqlite::write_combining_vfs());
        if (!target) return std::unexpected(std::move(target.error()));
        // Each page is written once, so the target keeps only a few in memory: the copy's
        // working set then stays in the processor's caches.
        if (auto set = sqlite::execute(
                target->get(),
                "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=16");
            !set) {
            return std::unexpected(BackupError::own(std::move(set.error().message)));
        }
        // Written whole, the target's large writes leave large pages in the file cache, which the
        // digest's and the check's memory maps take in one step each.
        (void)sqlite::write_through(target->get(), files.copy_fd());
        if (!sqlite::watch_writes(target->get(), &watch)) digest.reset();
        if (auto copied = sqlite::copy_database(source->get(), target->get(), locked_limit);
            !copied) {
            return std::unexpected(BackupError::own(std::move(copied.error().message)));
        }
    }  // closing the target writes what its file layer still holds
    // A failure seen by an early sync is not reported again to the sync after the copy.
    if (const int err = early_sync.stop()) {
        return std::unexpected(BackupError::context("sync " + dest.string(), os_error(err)));
    }
    files.release_unused_space();
    if (!digest) return std::optional<std::string>();
    std::error_code ec;
    const auto size = std::filesystem::file_size(dest, ec);
    if (ec) return std::optional<std::string>();
    return digest->finish(size);
}

// The log and index of an older snapshot of the same name; the rename replaces the file itself.
BackupResult<void> remove_older(const std::filesystem::path& path) {
    for (std::string_view suffix : {"-wal", "-shm"}) {
        const auto file = with_suffix(path, suffix);
        if (const int err = remove_file_if_present(file)) {
            return std::unexpected(
                BackupError::context("failed to remove " + file.string(), os_error(err)));
        }
    }
    return {};
}

// Everything after the copy exists: verify it, write the sidecar, give it its final name.
// `copied_digest` is the copy's SHA-256 when the copy gave it; otherwise the file is hashed.
BackupResult<void> finish_snapshot(const BackupConfig& config, const SnapshotTemporaries& files,
                                   const std::filesystem::path& snapshot,
                                   std::optional<std::string> copied_digest) {
    const auto& partial = files.copy();
    // The flush, the checksum and the check do not depend on each other, so they run side by
    // side (the check and the checksum read the pages still in memory, through a map that takes
    // the copy's large pages whole), and a failure of one still waits for the others.
    auto synced = std::async(std::launch::async, [&files] { return files.sync_copy(); });
    auto digest = std::async(copied_digest ? std::launch::deferred : std::launch::async,
                             [&partial, &copied_digest]() -> BackupResult<std::string> {
                                 if (copied_digest) return std::move(*copied_digest);
                                 return sha256_file(partial);
                             });
    auto verified = verify_database(partial, Reading::mapped);
    if (const int err = synced.get(); verified && err != 0) {
        verified = std::unexpected(BackupError::context("sync " + partial.string(), os_error(err)));
    }
    if (!verified) return verified;
    // Of this writer's own copy, so the sidecar describes the file that takes the name with it.
    auto metadata = build_snapshot_metadata(config.db_path, partial, digest.get());
    if (!metadata) return std::unexpected(std::move(metadata.error()));

    // Another writer of the same second installs its pair before or after this one, never
    // between its sidecar and its snapshot.
    InstallLock installing(config.backup_dir);
    // A stale -wal beside the new file would be applied to it on the next open.
    if (auto removed = remove_older(snapshot); !removed) return removed;
    // Under the lock, so that two writers never take one number.
    auto sequence = next_snapshot_sequence(config);
    if (!sequence) return std::unexpected(std::move(sequence.error()));
    metadata->sequence = *sequence;

    const auto sidecar = sidecar_path(snapshot);
    if (auto written = replace_file_durably(sidecar, files.sidecar(), sidecar_text(*metadata));
        !written) {
        return written;
    }
    if (const int err = rename_file(partial, snapshot)) {
        remove_file_if_present(sidecar);
        return std::unexpected(os_error(err));
    }
    return {};
}

}  // namespace

std::string snapshot_stamp(UtcTime time) {
    const UtcFields f = utc_fields(time);
    return fmt::format("{:04}{:02}{:02}_{:02}{:02}{:02}", f.year, f.month, f.day, f.hour, f.minute,
                       f.second);
}

std::string snapshot_file_name(UtcTime time) {
    return std::string(kNamePrefix) + snapshot_stamp(time) + std::string(kNameExtension);
}

std::string_view snapshot_stamp_of(std::string_view name) {
    constexpr std::size_t kStamp = 15;
    if (name.size() != kNamePrefix.size() + kStamp + kNameExtension.size() ||
        !name.starts_with(kNamePrefix) || !name.ends_with(kNameExtension)) {
        return {};
    }
    const std::string_view stamp = name.substr(kNamePrefix.size(), kStamp);
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        const bool digit = stamp[i] >= '0' && stamp[i] <= '9';
        if (i == 8 ? stamp[i] != '_' : !digit) return {};
    }
    return stamp;
}

BackupResult<std::filesystem::path> create_snapshot(const BackupConfig& config,
                                                    std::chrono::milliseconds locked_limit) {
    std::error_code ec;
    std::filesystem::create_directories(config.backup_dir, ec);
    if (ec) {
        return std::unexpected(BackupError::context(
            "create backup dir " + config.backup_dir.string(), os_error(ec.value())));
    }
    remove_stale_temporaries(config.backup_dir);
    const auto snapshot = config.backup_dir / snapshot_file_name(now_utc());
    // The extension "partial" keeps the unfinished copy out of every snapshot listing; the
    // temporaries remove themselves unless the copy took its final name.
    auto files = SnapshotTemporaries::create(snapshot);
    if (!files) return std::unexpected(std::move(files.error()));

    auto copied = copy_database(config.db_path, *files, locked_limit);
    if (!copied) return std::unexpected(std::move(copied.error()));
    if (auto done = finish_snapshot(config, *files, snapshot, std::move(*copied)); !done) {
        return std::unexpected(std::move(done.error()));
    }
    qv::sync_folder(config.backup_dir);
    return snapshot;
}

}  // namespace qv::backup

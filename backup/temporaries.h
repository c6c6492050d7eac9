#pragma once
// The temporary files of snapshots: each writer copies under names of its own, holds them for as
// long as it writes, and removes what earlier runs left. Two copies of the program, or a copy and
// a crash, never share or remove each other's unfinished files.
#include <cstdint>
#include <filesystem>

#include "backup/backup_error.h"

namespace qv::backup {

// One writer's temporary files for `snapshot`: "<snapshot>.<tag>.partial" for the copy (with the
// engine's -journal, -wal and -shm beside it) and "<sidecar>.<tag>.partial" for the sidecar, the
// tag made of the process id and random digits. The copy's file is created at once and locked
// (flock) until this object goes, which tells other writers that it is not left over. Whatever of
// the files is still there then is removed.
class SnapshotTemporaries {
  public:
    static BackupResult<SnapshotTemporaries> create(const std::filesystem::path& snapshot);

    SnapshotTemporaries(SnapshotTemporaries&& other) noexcept;
    SnapshotTemporaries& operator=(SnapshotTemporaries&&) = delete;
    ~SnapshotTemporaries();

    const std::filesystem::path& copy() const { return copy_; }
    const std::filesystem::path& sidecar() const { return sidecar_; }
    // A read-write descriptor of the copy, open for as long as this object.
    int copy_fd() const { return fd_; }

    // Flushes the copy's bytes to the disk: 0, or the error number.
    int sync_copy() const;
    // Sets `bytes` of disk aside for the copy without changing its length, so that its writes
    // land in space the file system has already found: otherwise the file system looks for it
    // while the copy's early write-back runs, and the copy's writes wait for that search. Where
    // the file system cannot set space aside, nothing changes.
    void reserve_copy_space(std::uint64_t bytes) const;
    // Gives back what reserve_copy_space set aside past the copy's end; on a failure it stays
    // with the file until the file goes.
    void release_unused_space() const;

  private:
    SnapshotTemporaries(std::filesystem::path copy, std::filesystem::path sidecar, int fd);

    std::filesystem::path copy_;
    std::filesystem::path sidecar_;
    int fd_ = -1;  // holds the lock; -1 once moved from
};

// Removes the temporary files in `backup_dir` that no live writer holds: those of runs that were
// killed, crashed or ended with the session, and those of earlier versions. Failures are ignored.
void remove_stale_temporaries(const std::filesystem::path& backup_dir);

// Removes the temporary files of the snapshots this process is writing, for a quit that will not
// wait for them; their writers fail, and the process ends.
void abandon_running_snapshots();

// Held while a writer gives its files their final names, so two writers of one second install
// their snapshot and sidecar one pair after the other and never a mix of both. Blocks while
// another writer installs; a lock that cannot be had at all is no failure.
class InstallLock {
  public:
    explicit InstallLock(const std::filesystem::path& backup_dir);
    ~InstallLock();
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;

  private:
    int fd_;
};

}  // namespace qv::backup

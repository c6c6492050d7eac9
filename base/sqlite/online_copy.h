#pragma once
// The online copy of a live database with SQLite's backup interface, the one copy loop of the
// program (the pre-migration copy, the one-time copy of an old database and the snapshots), and
// the copy of a snapshot into a library that other programs may have open (the restore).
#include <chrono>
#include <expected>
#include <memory>

#include "base/sqlite/error.h"

struct sqlite3;
struct sqlite3_backup;

namespace qv::sqlite {

// How long the copy keeps trying while another connection holds a lock on the source.
inline constexpr std::chrono::milliseconds kCopyLockedLimit{30'000};

// Copies `source`'s "main" database over `target`'s, 256 pages a step with a 1 ms pause between
// steps, so another connection can keep writing the source meanwhile. A write by another
// connection between steps makes SQLite start the copy again; after two such restarts the rest is
// copied in one step, inside one read transaction of the source, which a writer of a WAL database
// goes on beside. So the copy ends whatever other programs write. A step that meets a lock
// (is_busy) is retried after the pause until the source has been locked for `locked_limit` in a
// row; the copy then gives up, saying so in its message. Any other failure ends the copy with the
// target's message for it. Blocks until the copy is complete or failed.
std::expected<void, Error> copy_database(sqlite3* source, sqlite3* target,
                                         std::chrono::milliseconds locked_limit = kCopyLockedLimit);

// A copy of `source`'s "main" over `target`'s that holds the target's write lock, the one every
// writer of it takes, from before the copy until its commit: whatever is done in between (keeping
// the old content aside) sees the target as no other program can change it, and the pages then
// written reach the other programs as one commit of the file they have open. The source must be
// a file nobody writes meanwhile (a snapshot). Both connections must outlive the copy.
class LockedCopy {
  public:
    // Takes the write lock; while another connection holds it, SQLite retries for up to `wait`
    // (the target's busy time-out is set to it). Fails with the target's error: is_busy once the
    // wait ran out; SQLITE_NOTADB or SQLITE_CORRUPT for a target SQLite cannot read as a
    // database; SQLITE_READONLY for a target in WAL mode whose page size differs from the
    // source's, which SQLite cannot copy into.
    static std::expected<LockedCopy, Error> lock(sqlite3* source, sqlite3* target,
                                                 std::chrono::milliseconds wait);

    // Writes every page and commits, then lets go of the lock. Once only.
    std::expected<void, Error> finish();

    // Without finish: lets go of the lock and leaves the target as it was.
    ~LockedCopy();
    LockedCopy(LockedCopy&&) noexcept = default;
    LockedCopy& operator=(LockedCopy&&) = delete;

  private:
    struct Release {
        void operator()(sqlite3_backup* backup) const;
    };
    LockedCopy(sqlite3* target, sqlite3_backup* backup) : target_(target), backup_(backup) {}
    sqlite3* target_;
    std::unique_ptr<sqlite3_backup, Release> backup_;
};

}  // namespace qv::sqlite

#pragma once
// One owned SQLite connection and the one way this program opens a database file. A connection is
// used by one thread at a time (it is opened without SQLite's own mutex unless the flags ask for
// it) and closed when the object goes away.
#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>

#include "base/sqlite/error.h"

struct sqlite3;

namespace qv::sqlite {

// SQLITE_OPEN_READONLY, SQLITE_OPEN_READWRITE and SQLITE_OPEN_CREATE, for callers that choose
// their own flags.
inline constexpr int kOpenReadOnly = 0x1;
inline constexpr int kOpenReadWrite = 0x2;
inline constexpr int kOpenCreate = 0x4;
// SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX.
inline constexpr int kOpenFlags = 0x8046;

class Connection {
  public:
    sqlite3* get() const { return db_.get(); }

    // How long a statement that meets another connection's lock keeps retrying.
    std::expected<void, Error> set_busy_timeout(std::chrono::milliseconds timeout);

  private:
    struct Close {
        void operator()(sqlite3* db) const;
    };
    explicit Connection(sqlite3* db) : db_(db) {}
    std::unique_ptr<sqlite3, Close> db_;
    friend std::expected<Connection, Error> open(const std::filesystem::path& path, int flags,
                                                 const char* vfs);
    friend std::expected<Connection, Error> open_immutable(const std::filesystem::path& path);
};

// True when the main database file of `db` no longer has the name it was opened by: the name was
// removed, or given to another file (a restore renames a copy over it). SQLite writes on into the
// file it holds, which then no longer is the library. A stat of the name; false for a database
// without a file.
bool main_file_replaced(sqlite3* db);

// Opens the file at `path` with `flags`, extended result codes on. The path is always a file name:
// one holding a NUL is refused ("Invalid database path: {:?}"), since SQLite would open the
// shorter path before it, and a relative path beginning with "file:" is never read as a URI. An
// entry at the path, or at the name of one of the files SQLite keeps beside it (-wal, -shm,
// -journal), that is not a regular file is refused with SQLITE_CANTOPEN and the message "{entry}
// is {kind}, not a regular file" (kinds as irregular_entry names them): SQLite would fail on it
// without naming it, or wait on a named pipe. The library may be a link to a regular file.
// `vfs` names the file layer (null: the default one). A failure closes whatever SQLite had opened.
std::expected<Connection, Error> open(const std::filesystem::path& path, int flags = kOpenFlags,
                                      const char* vfs = nullptr);

// open's test of the entries at `path` and beside it, alone: fails with the same error where
// something other than a regular file stands there.
std::expected<void, Error> check_entries(const std::filesystem::path& path);

// Opens the existing file at `path` for reading alone, by open's path policy: without a lock,
// without its log and without creating anything beside it. Only for a file that no program writes
// while it is open (a snapshot), or one that a full disk or a read-only folder leaves no other way
// to read (its log then must be empty, or what it holds goes unread).
std::expected<Connection, Error> open_immutable(const std::filesystem::path& path);

// Opens the existing file at `path` for reading only, never creating anything: as one reader
// among others where SQLite can find or make the log's index beside it, else, when the log is
// empty or missing (so the file itself holds every committed change), alone (open_immutable).
// For a file that a full disk or a read-only folder keeps from being opened for writing. The
// first read is made here, so a file that cannot be read fails here.
std::expected<Connection, Error> open_for_reading(const std::filesystem::path& path);

// Whether a failure (an extended result code) to open or read a file came from where it lies
// rather than from the file: no room left on the disk (SQLITE_FULL, as error_of words it), or a
// folder that refuses writes (a failure to open, read or write where `folder` cannot be written),
// either of which keeps SQLite from making the log's index it needs to read a library in WAL mode.
enum class Hindrance { none, full_disk, read_only_folder };
Hindrance hindrance_of(int extended_code, const std::filesystem::path& folder);

}  // namespace qv::sqlite

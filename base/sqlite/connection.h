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
};

// True when the main database file of `db` no longer has the name it was opened by: the name was
// removed, or given to another file (a restore renames a copy over it). SQLite writes on into the
// file it holds, which then no longer is the library. A stat of the name; false for a database
// without a file.
bool main_file_replaced(sqlite3* db);

// Opens the file at `path` with `flags`, extended result codes on. The path is always a file name:
// one holding a NUL is refused ("Invalid database path: {:?}"), since SQLite would open the
// shorter path before it, and a relative path beginning with "file:" is never read as a URI.
// `vfs` names the file layer (null: the default one). A failure closes whatever SQLite had opened.
std::expected<Connection, Error> open(const std::filesystem::path& path, int flags = kOpenFlags,
                                      const char* vfs = nullptr);

}  // namespace qv::sqlite

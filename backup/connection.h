#pragma once
// The backup component's own SQLite connections. Each is opened by path inside the operation that
// needs it, used by one thread, and closed when the object goes away; none is ever shared with the
// application's connection.
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

#include "backup/backup_error.h"

namespace qv::backup {

class Connection {
  public:
    sqlite3* get() const { return db_.get(); }
    // The engine's message for the last failure on this connection.
    std::string error_message() const;

  private:
    struct Close {
        void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    };
    explicit Connection(sqlite3* db) : db_(db) {}
    std::unique_ptr<sqlite3, Close> db_;
    friend BackupResult<Connection> open_connection(const std::filesystem::path& path);
};

// Opens read-write, creating a missing file as an empty database, with extended result codes and
// a 5000 ms busy time-out. The path is always taken as a file name: a relative path that begins
// with "file:" is never read as a URI. Fails on a path that is not UTF-8 text, or with the
// engine's message.
BackupResult<Connection> open_connection(const std::filesystem::path& path);

// A prepared statement, finalized when the object goes away.
struct FinalizeStatement {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// The engine's message for a result code when no connection holds a better one.
BackupError engine_error(int result_code);

// True when `text` is well-formed UTF-8.
bool is_utf8(std::string_view text);

}  // namespace qv::backup

#pragma once
// The backup component's own SQLite connections. Each is opened by path inside the operation that
// needs it, used by one thread, and closed when the object goes away; none is ever shared with the
// application's connection.
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "backup/backup_error.h"
#include "base/sqlite/connection.h"
#include "base/sqlite/statement.h"

namespace qv::backup {

using Connection = sqlite::Connection;
using Statement = sqlite::Statement;

// Opens read-write, creating a missing file as an empty database, with extended result codes and
// a 5000 ms busy time-out, by sqlite::open's path policy (a NUL is refused, a relative path that
// begins with "file:" is never read as a URI). Fails on a path that is not UTF-8 text, or with the
// engine's message. `vfs` names SQLite's file layer, null for the default one.
BackupResult<Connection> open_connection(const std::filesystem::path& path,
                                         const char* vfs = nullptr);

// Lets a connection read a database of up to 1 GiB through a memory map instead of copying each
// page it reads.
inline constexpr const char* kMapWholeFile = "PRAGMA mmap_size=1073741824";

// The engine's message for the last failure on `connection`; a full disk is "database or disk is
// full" wherever the engine met it (sqlite::error_of).
std::string error_message(const Connection& connection);

}  // namespace qv::backup

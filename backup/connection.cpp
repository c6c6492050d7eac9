/*
 * Opens the component's database connections and words their failures, turning each error of the
 * sqlite layer into a BackupError that holds only its message.
 */
#include "backup/connection.h"

#include <fmt/format.h>

#include <chrono>

#include "base/debug_text.h"
#include "base/sqlite/error.h"
#include "base/unicode.h"

namespace qv::backup {

namespace {
constexpr auto kBusyTimeout = std::chrono::milliseconds(5000);
}

std::string error_message(const Connection& connection) {
    return sqlite::error_of(connection.get(), sqlite3_extended_errcode(connection.get())).message;
}

BackupResult<Connection> open_connection(const std::filesystem::path& path, const char* vfs) {
    if (!is_utf8(path.native())) {
        return std::unexpected(BackupError::own(
            fmt::format("path is not valid UTF-8: {}", qv::debug_quote(path.native()))));
    }
    auto connection = sqlite::open(path, sqlite::kOpenFlags, vfs);
    if (!connection) return std::unexpected(BackupError::own(connection.error().message));
    // If the time-out cannot be set, the return destroys the connection already opened, so a
    // caller gets either one that waits on locks or none.
    if (auto set = connection->set_busy_timeout(kBusyTimeout); !set) {
        return std::unexpected(BackupError::own(set.error().message));
    }
    return std::move(*connection);
}

}  // namespace qv::backup

#include "base/sqlite/connection.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <string>

#include "base/debug_text.h"

namespace qv::sqlite {

static_assert(kOpenReadOnly == SQLITE_OPEN_READONLY && kOpenReadWrite == SQLITE_OPEN_READWRITE &&
              kOpenCreate == SQLITE_OPEN_CREATE);
static_assert(kOpenFlags ==
              (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX));

void Connection::Close::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

std::expected<void, Error> Connection::set_busy_timeout(std::chrono::milliseconds timeout) {
    const int rc = sqlite3_busy_timeout(get(), static_cast<int>(timeout.count()));
    if (rc != SQLITE_OK) return std::unexpected(error_of(get(), rc));
    return {};
}

bool main_file_replaced(sqlite3* db) {
    int moved = 0;
    return sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
           moved != 0;
}

std::expected<Connection, Error> open(const std::filesystem::path& path, int flags,
                                      const char* vfs) {
    std::string name = path.native();
    if (name.find('\0') != std::string::npos) {
        return std::unexpected(
            Error{.message = fmt::format("Invalid database path: {}", debug_quote(name))});
    }
    if (name.starts_with("file:")) name.insert(0, "./");
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &raw, flags, vfs);
    Connection connection(raw);
    if (rc != SQLITE_OK) return std::unexpected(error_of(raw, rc));
    sqlite3_extended_result_codes(raw, 1);
    return connection;
}

}  // namespace qv::sqlite

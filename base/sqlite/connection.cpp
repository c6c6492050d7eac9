#include "base/sqlite/connection.h"

#include <fmt/format.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/debug_text.h"
#include "base/whole_file.h"

namespace qv::sqlite {
namespace {

// The name SQLite puts its side files beside: the library's own, or where a link at it leads.
std::string side_file_stem(const std::string& name) {
    std::string stem = name;
    if (char* resolved = ::realpath(name.c_str(), nullptr)) {
        stem = resolved;
        std::free(resolved);
    }
    return stem;
}

// What keeps SQLite from using the file at `name` or one of the side files it opens beside it by
// name (the log, its index, the rollback journal): an entry there that is not a regular file.
// SQLite fails on those with a message that names neither the entry nor its kind, or, for a named
// pipe at the journal's name, waits on it for ever. The library itself may be a link to a regular
// file elsewhere; SQLite then keeps its side files beside the file the link leads to.
std::optional<Error> entry_in_the_way(const std::string& name) {
    const auto refused = [](const std::string& entry, const std::string& kind) {
        return Error{.extended_code = SQLITE_CANTOPEN,
                     .message = fmt::format("{} is {}, not a regular file", entry, kind)};
    };
    if (auto kind = irregular_entry(name, /*follow_links=*/true)) return refused(name, *kind);
    const std::string beside = side_file_stem(name);
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const std::string side = beside + suffix;
        if (auto kind = irregular_entry(side, /*follow_links=*/false)) return refused(side, *kind);
    }
    return std::nullopt;
}

// The file name SQLite is to open, or why it is refused.
std::expected<std::string, Error> checked_name(const std::filesystem::path& path) {
    const std::string& name = path.native();
    if (name.find('\0') != std::string::npos) {
        return std::unexpected(
            Error{.message = fmt::format("Invalid database path: {}", debug_quote(name))});
    }
    if (auto in_the_way = entry_in_the_way(name)) return std::unexpected(std::move(*in_the_way));
    return name;
}

// `name` as the path of a "file:" URI: every byte but the unreserved ones and "/" escaped.
std::string uri_path(std::string_view name) {
    std::string out;
    for (const unsigned char c : name) {
        const bool letter_or_digit =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (letter_or_digit || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

}  // namespace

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
    auto checked = checked_name(path);
    if (!checked) return std::unexpected(std::move(checked.error()));
    std::string name = std::move(*checked);
    if (name.starts_with("file:")) name.insert(0, "./");
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &raw, flags, vfs);
    Connection connection(raw);
    if (rc != SQLITE_OK) return std::unexpected(error_of(raw, rc));
    sqlite3_extended_result_codes(raw, 1);
    return connection;
}

std::expected<void, Error> check_entries(const std::filesystem::path& path) {
    if (auto in_the_way = entry_in_the_way(path.native())) {
        return std::unexpected(std::move(*in_the_way));
    }
    return {};
}

std::expected<Connection, Error> open_immutable(const std::filesystem::path& path) {
    auto checked = checked_name(path);
    if (!checked) return std::unexpected(std::move(checked.error()));
    // An authority would follow "file://"; an absolute path then begins the URI's path.
    const std::string uri =
        (checked->starts_with('/') ? "file://" : "file:") + uri_path(*checked) + "?immutable=1";
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(
        uri.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    Connection connection(raw);
    if (rc != SQLITE_OK) return std::unexpected(error_of(raw, rc));
    sqlite3_extended_result_codes(raw, 1);
    return connection;
}

std::expected<Connection, Error> open_for_reading(const std::filesystem::path& path) {
    const auto first_read = [](const Connection& connection) -> std::expected<void, Error> {
        sqlite3_stmt* statement = nullptr;
        int rc =
            sqlite3_prepare_v2(connection.get(), "PRAGMA schema_version", -1, &statement, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(statement);
        sqlite3_finalize(statement);
        if (rc == SQLITE_ROW || rc == SQLITE_DONE) return {};
        return std::unexpected(error_of(connection.get(), rc));
    };
    auto shared = open(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    if (!shared) return shared;
    auto read = first_read(*shared);
    if (read) return shared;
    struct stat log {};
    const std::string log_name = side_file_stem(path.native()) + "-wal";
    if (::stat(log_name.c_str(), &log) == 0 && log.st_size > 0)
        return std::unexpected(read.error());
    auto alone = open_immutable(path);
    if (!alone) return alone;
    if (auto read_alone = first_read(*alone); !read_alone) {
        return std::unexpected(read_alone.error());
    }
    return alone;
}

Hindrance hindrance_of(int extended_code, const std::filesystem::path& folder) {
    const int primary = extended_code & 0xff;
    if (primary == SQLITE_FULL) return Hindrance::full_disk;
    const bool could_be_the_folder = primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN ||
                                     primary == SQLITE_IOERR || primary == SQLITE_PERM;
    const std::string where = folder.empty() ? std::string(".") : folder.native();
    if (could_be_the_folder && ::access(where.c_str(), W_OK) != 0 &&
        (errno == EROFS || errno == EACCES || errno == EPERM)) {
        return Hindrance::read_only_folder;
    }
    return Hindrance::none;
}

}  // namespace qv::sqlite

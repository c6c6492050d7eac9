#include "backup/connection.h"

#include <fmt/format.h>

#include <cstdint>

#include "base/debug_text.h"

namespace qv::backup {

namespace {
constexpr int kBusyTimeoutMs = 5000;
}

std::string Connection::error_message() const { return sqlite3_errmsg(db_.get()); }

BackupError engine_error(int result_code) { return BackupError::own(sqlite3_errstr(result_code)); }

bool is_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xc2 && c <= 0xdf) {
            len = 2, cp = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            len = 3, cp = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            len = 4, cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3f);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10ffff)) ||
            (cp >= 0xd800 && cp <= 0xdfff)) {
            return false;
        }
        i += len;
    }
    return true;
}

BackupResult<Connection> open_connection(const std::filesystem::path& path) {
    std::string name = path.native();
    if (!is_utf8(name)) {
        return std::unexpected(
            BackupError::own(fmt::format("path is not valid UTF-8: {}", qv::debug_quote(name))));
    }
    // SQLITE_OPEN_URI stays on, but the configured paths are file names, not URIs.
    if (name.starts_with("file:")) name.insert(0, "./");
    sqlite3* raw = nullptr;
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
    Connection conn(raw);
    if (rc != SQLITE_OK) {
        return std::unexpected(BackupError::own(raw ? conn.error_message() : sqlite3_errstr(rc)));
    }
    sqlite3_extended_result_codes(raw, 1);
    if (sqlite3_busy_timeout(raw, kBusyTimeoutMs) != SQLITE_OK) {
        return std::unexpected(BackupError::own(conn.error_message()));
    }
    return conn;
}

}  // namespace qv::backup

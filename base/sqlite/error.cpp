#include "base/sqlite/error.h"

#include <sqlite3.h>

#include <cerrno>

namespace qv::sqlite {

Error error_of(sqlite3* db, int rc) {
    if (db != nullptr && (sqlite3_extended_errcode(db) & 0xff) == (rc & 0xff)) {
        // Where the engine met a full disk outside a page write (growing the shared-memory index,
        // a sync, a truncation) it says "disk I/O error"; the system's error number tells.
        const int system_error = sqlite3_system_errno(db);
        if ((rc & 0xff) == SQLITE_IOERR && (system_error == ENOSPC || system_error == EDQUOT)) {
            return Error{.extended_code = SQLITE_FULL, .message = sqlite3_errstr(SQLITE_FULL)};
        }
        return Error{.extended_code = sqlite3_extended_errcode(db), .message = sqlite3_errmsg(db)};
    }
    return Error{.extended_code = rc, .message = sqlite3_errstr(rc)};
}

bool is_busy(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

}  // namespace qv::sqlite

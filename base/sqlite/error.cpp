#include "base/sqlite/error.h"

#include <sqlite3.h>

namespace qv::sqlite {

Error error_of(sqlite3* db, int rc) {
    if (db != nullptr && (sqlite3_extended_errcode(db) & 0xff) == (rc & 0xff)) {
        return Error{.extended_code = sqlite3_extended_errcode(db), .message = sqlite3_errmsg(db)};
    }
    return Error{.extended_code = rc, .message = sqlite3_errstr(rc)};
}

bool is_busy(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

}  // namespace qv::sqlite

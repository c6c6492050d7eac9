#include "app/db/sqlite_error.h"

#include <sqlite3.h>

namespace qv::db {

DbError error_from_connection(sqlite3* db, int rc) {
    if (db != nullptr && (sqlite3_extended_errcode(db) & 0xff) == (rc & 0xff)) {
        return DbError::sqlite(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
    }
    return DbError::sqlite(rc, sqlite3_errstr(rc));
}

}  // namespace qv::db

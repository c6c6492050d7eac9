#include "app/db/sqlite_error.h"

#include "base/sqlite/error.h"

namespace qv::db {

DbError error_from_connection(sqlite3* db, int rc) {
    return DbError::from_sqlite(sqlite::error_of(db, rc));
}

}  // namespace qv::db

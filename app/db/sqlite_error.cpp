#include "app/db/sqlite_error.h"

#include <sqlite3.h>

#include <utility>

#include "base/sqlite/connection.h"
#include "base/sqlite/error.h"

namespace qv::db {

DbError error_from_connection(sqlite3* db, int rc) {
    sqlite::Error error = sqlite::error_of(db, rc);
    // The commit that the database's hook turned into a rollback, and SQLite's own refusal to
    // write a moved file without a log, both because the library was replaced under it.
    if ((error.extended_code == SQLITE_CONSTRAINT_COMMITHOOK ||
         error.extended_code == SQLITE_READONLY_DBMOVED) &&
        sqlite::main_file_replaced(db)) {
        return DbError::library_replaced();
    }
    return DbError::from_sqlite(std::move(error));
}

}  // namespace qv::db

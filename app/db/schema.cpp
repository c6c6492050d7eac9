#include "app/db/schema.h"

#include <utility>

namespace qv::db {

std::expected<bool, DbError> has_column(Database& db, std::string_view table,
                                        std::string_view column) {
    // The table-valued form of "PRAGMA table_info(<table>)" takes the name as a bound parameter,
    // so no name can change the statement.
    auto statement = db.prepare("SELECT name FROM pragma_table_info(?1)");
    if (!statement) return std::unexpected(std::move(statement.error()));
    if (auto bound = statement->bind(1, table); !bound) {
        return std::unexpected(std::move(bound.error()));
    }
    while (true) {
        auto stepped = statement->step();
        if (!stepped) return std::unexpected(std::move(stepped.error()));
        if (!*stepped) return false;
        auto name = statement->row().text("name");
        if (!name) return std::unexpected(std::move(name.error()));
        if (*name == column) return true;
    }
}

std::expected<void, DbError> ensure_settings_table(Database& db) {
    return db.execute_batch(SETTINGS_TABLE_SQL);
}

}  // namespace qv::db

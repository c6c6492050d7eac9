/*
 * Turns a failed database lock into error text and a successful one into a guard that the caller
 * holds while it works.
 */
#include "app/commands/db_lock.h"

#include <fmt/format.h>

namespace qv::commands {

std::expected<DbGuard, std::string> lock_db(AppState& state) {
    auto guard = state.db->lock();
    if (!guard) return std::unexpected(database_lock_error_text(guard.error()));
    return std::move(*guard);
}

std::string database_error_text(const db::DbError& error) {
    return fmt::format("Database error: {}", error.text());
}

}  // namespace qv::commands

#pragma once
// Taking AppState's db lock the way every database command does.
#include <expected>
#include <string>

#include "app/db/database.h"
#include "app/db/db_error.h"
#include "app/state/app_state.h"
#include "base/poison_mutex.h"

namespace qv::commands {

using DbGuard = PoisonMutex<db::Database>::Guard;

// The held lock, or "Database lock error: poisoned lock: another task failed inside".
std::expected<DbGuard, std::string> lock_db(AppState& state);

// "Database error: " followed by the database layer's error text.
std::string database_error_text(const db::DbError& error);

}  // namespace qv::commands

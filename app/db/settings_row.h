#pragma once
// The stored hotkey: the row "hotkey" of the settings table, which exists only once a hotkey has
// been saved. Its value is the HotkeySpec's compact JSON text.
#include <expected>
#include <string>
#include <string_view>

#include "app/db/database.h"
#include "app/db/db_error.h"

namespace qv::db {

// Whether the settings table exists (it is never created here).
std::expected<bool, DbError> settings_table_exists(Database& db);

// The row's value; DbError::no_rows() when the table has no such row.
std::expected<std::string, DbError> read_hotkey_setting(Database& db);

// Replaces the row with `value` and the current time as a stored time text. The table must exist
// (ensure_settings_table).
std::expected<void, DbError> write_hotkey_setting(Database& db, std::string_view value);

}  // namespace qv::db

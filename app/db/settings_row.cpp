/*
 * Reads and replaces the hotkey text, kept as one row of the settings table under a fixed key.
 * Reading and writing both need that table, which is created on demand elsewhere, so
 * settings_table_exists lets a caller test for it first.
 */
#include "app/db/settings_row.h"

#include "base/time_text.h"

namespace qv::db {
namespace {

constexpr std::string_view kHotkeyKey = "hotkey";

}  // namespace

std::expected<bool, DbError> settings_table_exists(Database& db) {
    // COUNT yields a row even when nothing matches, so a missing table reads as 0 and gives false,
    // not an error.
    auto count =
        db.query_row("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='settings'",
                     [](const Row& row) { return row.integer_at(0); });
    if (!count) return std::unexpected(std::move(count.error()));
    return *count > 0;
}

std::expected<std::string, DbError> read_hotkey_setting(Database& db) {
    return db.query_row(
        "SELECT value FROM settings WHERE key = ?1", [](const Row& row) { return row.text_at(0); },
        kHotkeyKey);
}

std::expected<void, DbError> write_hotkey_setting(Database& db, std::string_view value) {
    // The key is the primary key, so REPLACE swaps out the old row and at most one hotkey is
    // stored.
    auto written =
        db.execute("INSERT OR REPLACE INTO settings (key, value, updated_at) VALUES (?1, ?2, ?3)",
                   kHotkeyKey, value, to_stored_time_text(now_utc()));
    if (!written) return std::unexpected(std::move(written.error()));
    return {};
}

}  // namespace qv::db

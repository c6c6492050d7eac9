/*
 * Stores and reads back one hotkey as compact JSON text in the settings table. Saving goes through
 * store_hotkey, which takes an already locked database and so can also run inside a caller's own
 * locked step. Loading walks the same path backwards: table, row, JSON, HotkeySpec. An absent
 * table or row is an empty result, while a failing query or unreadable JSON is an error.
 */
#include "app/commands/settings.h"

#include <fmt/format.h>

#include "app/db/schema.h"
#include "app/db/settings_row.h"
#include "app/records/json_forms.h"
#include "app/records/readers.h"
#include "base/log.h"

namespace qv::commands {

Result<void> store_hotkey(db::Database& db, const HotkeySpec& spec) {
    if (auto created = db::ensure_settings_table(db); !created) {
        return std::unexpected(fmt::format("Failed to create settings table: {}", created.error()));
    }
    if (auto written = db::write_hotkey_setting(db, to_compact_json(to_json(spec))); !written) {
        return std::unexpected(fmt::format("Failed to save hotkey settings: {}", written.error()));
    }
    return {};
}

Result<void> save_settings(const HotkeySpec& hotkey, AppState& state) {
    log::info("=== save_settings command called ===");
    {
        auto db = lock_db(state);
        if (!db) return std::unexpected(std::move(db.error()));
        // `db` ends with this block, so the success line below is logged once the lock has been
        // released.
        if (auto stored = store_hotkey(**db, hotkey); !stored) return stored;
    }
    log::info("Settings saved successfully");
    return {};
}

Result<std::optional<HotkeySpec>> load_settings(AppState& state) {
    log::info("=== load_settings command called ===");
    auto db = lock_db(state);
    if (!db) return std::unexpected(std::move(db.error()));

    auto exists = db::settings_table_exists(**db);
    if (!exists) {
        return std::unexpected(fmt::format("Failed to check settings table: {}", exists.error()));
    }
    // Reading from an absent table would fail in SQLite and come back as a load error, so this
    // case is settled before the row is read.
    if (!*exists) {
        log::info("Settings table doesn't exist, returning None");
        return std::nullopt;
    }
    auto text = db::read_hotkey_setting(**db);
    if (!text) {
        // Only the kind tells a row that was never written from a real failure; the two arrive
        // through the same error channel.
        if (text.error().kind() == db::DbError::Kind::QueryReturnedNoRows) {
            log::info("No hotkey settings found, returning None");
            return std::nullopt;
        }
        return std::unexpected(fmt::format("Failed to load hotkey settings: {}", text.error()));
    }
    auto spec = read_stored_hotkey(*text);
    if (!spec) {
        return std::unexpected(fmt::format("Failed to deserialize hotkey: {}", spec.error()));
    }
    log::info("Loaded hotkey settings: {}", hotkey_debug_text(*spec));
    return *spec;
}

}  // namespace qv::commands

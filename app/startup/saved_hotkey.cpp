#include "app/startup/saved_hotkey.h"

#include "app/records/readers.h"
#include "base/log.h"

namespace qv::startup {

HotkeySpec load_saved_hotkey(db::Database& database) {
    auto tables = database.query_row(
        "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='settings'",
        [](const db::Row& row) { return row.integer_at(0); });
    if (!tables || *tables == 0) {
        log::info("Settings table doesn't exist, using default hotkey");
        return kDefaultHotkey;
    }
    auto text = database.query_row(
        "SELECT value FROM settings WHERE key = ?1",
        [](const db::Row& row) { return row.text_at(0); }, std::string_view("hotkey"));
    if (!text) {
        log::info("No saved hotkey found, using default");
        return kDefaultHotkey;
    }
    auto spec = read_stored_hotkey(*text);
    if (!spec) {
        log::info("Failed to parse saved hotkey, using default: {}", spec.error());
        return kDefaultHotkey;
    }
    log::info("Loaded saved hotkey settings: {}", hotkey_debug_text(*spec));
    return *spec;
}

}  // namespace qv::startup

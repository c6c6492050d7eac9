/*
 * Tries table, row, parse and rule in turn, and the first that fails ends the search with
 * kDefaultHotkey, so the caller gets a spec whatever the database holds.
 */
#include "app/startup/saved_hotkey.h"

#include "app/db/settings_row.h"
#include "app/records/readers.h"
#include "base/log.h"
#include "hotkey/hotkey_rule.h"

namespace qv::startup {

HotkeySpec load_saved_hotkey(db::Database& database) {
    auto exists = db::settings_table_exists(database);
    // A failed query counts as a missing table; the error is tested first because `*exists` may be
    // read only on success.
    if (!exists || !*exists) {
        log::info("Settings table doesn't exist, using default hotkey");
        return kDefaultHotkey;
    }
    auto text = db::read_hotkey_setting(database);
    if (!text) {
        log::info("No saved hotkey found, using default");
        return kDefaultHotkey;
    }
    auto spec = read_stored_hotkey(*text);
    if (!spec) {
        log::info("Failed to parse saved hotkey, using default: {}", spec.error());
        return kDefaultHotkey;
    }
    // Text that parses can still name a refused combination.
    if (!hotkey::follows_hotkey_rule(*spec)) {
        log::info("Saved hotkey {} breaks the rule ({}), using default", hotkey_debug_text(*spec),
                  hotkey::kHotkeyRuleText);
        return kDefaultHotkey;
    }
    log::info("Loaded saved hotkey settings: {}", hotkey_debug_text(*spec));
    return *spec;
}

}  // namespace qv::startup

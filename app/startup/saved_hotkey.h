#pragma once
// The hotkey saved in the settings row "hotkey", read once at start-up. Every failure falls back
// to Ctrl+Shift+Space with its own message; nothing here stops the start.
#include "app/db/database.h"
#include "app/records/records.h"

namespace qv::startup {

// Prints "Settings table doesn't exist, using default hotkey", "No saved hotkey found, using
// default", "Failed to parse saved hotkey, using default: {}", "Saved hotkey {} breaks the rule
// ({rule}), using default" (a combination a global hotkey may not have, see hotkey_rule.h) or
// "Loaded saved hotkey settings: {}".
HotkeySpec load_saved_hotkey(db::Database& database);

}  // namespace qv::startup

#pragma once
// The settings commands: the hotkey kept in the settings row "hotkey", stored or read without
// touching the running hotkey. Each holds AppState's db lock for its whole database step and
// sends no event.
#include <optional>

#include "app/commands/db_lock.h"
#include "app/commands/result.h"
#include "app/records/records.h"
#include "app/state/app_state.h"

namespace qv::commands {

// Stores `hotkey`; neither AppState's `hotkey_spec` nor the running hotkey changes. Prints
// "Settings saved successfully".
Result<void> save_settings(const HotkeySpec& hotkey, AppState& state);

// The stored hotkey, or none when the table or the row is missing (the table is not created).
Result<std::optional<HotkeySpec>> load_settings(AppState& state);

// Creates the settings table when missing and writes `spec` into the row with the current time.
// Errors: "Failed to create settings table: {}", "Failed to save hotkey settings: {}".
Result<void> store_hotkey(db::Database& db, const HotkeySpec& spec);

}  // namespace qv::commands

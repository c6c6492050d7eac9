#pragma once
// The hotkey commands: start, stop, read and change the system-wide hotkey. They run on the
// command thread and wait for the hotkey thread (up to 5 s for a registration's report, about
// 10 ms for a stop). They take AppState's locks one after another, never two at once, and send
// no event.
#include "app/commands/result.h"
#include "app/records/records.h"
#include "app/state/app_state.h"
#include "platform/desktop.h"
#include "shell/shell.h"

namespace qv::commands {

// Restarts the hotkey thread with AppState's current spec.
Result<void> register_hotkey(shell::App& app, AppState& state, const platform::Desktop& desktop);

// Stops the hotkey thread; the current spec and the settings row stay as they are.
Result<void> unregister_hotkey(AppState& state);

// The current spec (the one loaded at start-up, or the last one switched to).
Result<HotkeySpec> get_current_hotkey(AppState& state);

// Switches to `spec` and stores it. A combination without Ctrl or Alt (other than F1-F24 alone or
// with Shift) is refused before anything changes: "Failed to register hotkey: A global hotkey
// needs Ctrl or Alt; only F1-F24 may be used alone or with Shift". A refused `spec` gives the
// previous hotkey back (when the system still takes it) and returns the refusal; a failed store
// switches back to the previous hotkey before returning the store's error. So the running hotkey,
// the current spec and the settings row agree after every outcome, unless giving the previous
// hotkey back fails as well (then none runs).
Result<void> register_hotkey_with_spec(shell::App& app, AppState& state, const HotkeySpec& spec,
                                       const platform::Desktop& desktop);

}  // namespace qv::commands

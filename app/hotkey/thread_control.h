#pragma once
// Starting and stopping the hotkey thread for the application: the thread's handle and stop flag
// live in AppState, its listener comes from the desktop, and each press runs handle_hotkey_press.
// The hotkey commands are the only callers; each start is preceded by a stop, so at most one
// hotkey thread runs.
#include <chrono>
#include <expected>
#include <string>

#include "app/records/records.h"
#include "app/state/app_state.h"
#include "hotkey/hotkey_thread.h"
#include "platform/desktop.h"
#include "shell/shell.h"

namespace qv::app_hotkey {

// Starts the hotkey thread for `spec` and waits up to `report_wait` for its registration. Success
// puts the new handle in `hotkey_thread` (an earlier one is released without stopping it) and
// prints "Hotkey registered successfully". Errors: the registration's refusal text, "Timed out
// waiting for the hotkey to register", or "Lock error: {}" when `hotkey_thread` is poisoned (the
// new thread then keeps running unrecorded). `app` and `desktop` must outlive the thread.
std::expected<void, std::string> start_hotkey_thread(
    shell::App& app, const platform::Desktop& desktop, AppState& state, HotkeySpec spec,
    std::chrono::milliseconds report_wait = hotkey::kReportWait);

// Sets the stop flag, takes the handle out of `hotkey_thread` and, after releasing the lock, waits
// for the thread ("Hotkey thread finished successfully" or "Hotkey thread panicked while shutting
// down"). Without a running thread it succeeds and prints nothing. Error: "Lock error: {}" (the
// flag is set by then, so a running thread still ends).
std::expected<void, std::string> stop_hotkey_thread(AppState& state);

}  // namespace qv::app_hotkey

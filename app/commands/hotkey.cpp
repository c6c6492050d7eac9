/*
 * Changes the running hotkey in an order that can be undone. The hotkey thread is stopped and
 * started first, then the settings row is written, and the spec in memory is replaced last. A
 * failure in the first two steps therefore only needs the earlier thread started again, from a
 * copy of the spec taken beforehand.
 */
#include "app/commands/hotkey.h"

#include <fmt/format.h>

#include "app/commands/db_lock.h"
#include "app/commands/settings.h"
#include "app/hotkey/thread_control.h"
#include "app/records/readers.h"
#include "base/log.h"
#include "hotkey/hotkey_rule.h"

namespace qv::commands {
namespace {

using app_hotkey::start_hotkey_thread;
using app_hotkey::stop_hotkey_thread;

// Returns a copy, so the spec's lock is released before the caller begins stopping or starting
// threads, which can take seconds.
Result<HotkeySpec> current_spec(AppState& state) {
    auto spec = state.hotkey_spec->lock();
    if (!spec) return std::unexpected(lock_error_text(spec.error()));
    return **spec;
}

// Starts the previous hotkey again after the new one could not be kept.
void restore_previous(shell::App& app, AppState& state, const platform::Desktop& desktop,
                      const HotkeySpec& previous) {
    // A failure here is only logged, because the caller already has the error that led to the
    // restore and returns that one.
    if (auto restored = start_hotkey_thread(app, desktop, state, previous); !restored) {
        log::info("Failed to restore the previous hotkey: {}", restored.error());
    }
}

}  // namespace

Result<void> register_hotkey(shell::App& app, AppState& state, const platform::Desktop& desktop) {
    log::info("=== register_hotkey command called ===");
    auto spec = current_spec(state);
    if (!spec) return std::unexpected(std::move(spec.error()));
    // A failed stop returns before the start, so a second hotkey thread is not started beside one
    // that may still be running.
    if (auto stopped = stop_hotkey_thread(state); !stopped) return stopped;
    if (auto started = start_hotkey_thread(app, desktop, state, *spec); !started) return started;
    log::info("=== register_hotkey command completed ===");
    return {};
}

Result<void> unregister_hotkey(AppState& state) {
    log::info("=== unregister_hotkey command called ===");
    if (auto stopped = stop_hotkey_thread(state); !stopped) return stopped;
    log::info("=== unregister_hotkey command completed ===");
    return {};
}

Result<HotkeySpec> get_current_hotkey(AppState& state) {
    log::info("=== get_current_hotkey command called ===");
    auto spec = state.hotkey_spec->lock();
    if (!spec) return std::unexpected(lock_error_text(spec.error()));
    // The copy keeps the logged values and the returned ones the same. The key code is logged in
    // hexadecimal, so 120 appears as 0x78.
    const HotkeySpec current = **spec;
    log::info("Current hotkey: ctrl={}, shift={}, alt={}, vk=0x{:X}", current.ctrl, current.shift,
              current.alt, current.vk);
    return current;
}

Result<void> register_hotkey_with_spec(shell::App& app, AppState& state, const HotkeySpec& spec,
                                       const platform::Desktop& desktop) {
    log::info("=== register_hotkey_with_spec command called ===");
    if (!hotkey::follows_hotkey_rule(spec)) {
        // Typing that combination would open the palette in every application.
        log::info("Refused hotkey {}: {}", hotkey_debug_text(spec), hotkey::kHotkeyRuleText);
        return std::unexpected(
            fmt::format("Failed to register hotkey: {}", hotkey::kHotkeyRuleText));
    }
    // Read before the stop: if this lock fails, the running hotkey has not been touched yet.
    auto previous = current_spec(state);
    if (!previous) return std::unexpected(std::move(previous.error()));
    if (auto stopped = stop_hotkey_thread(state); !stopped) return stopped;

    // Neither the settings row nor the spec in memory has changed at this point, so restarting the
    // previous thread is the whole undo.
    if (auto started = start_hotkey_thread(app, desktop, state, spec); !started) {
        log::info("Failed to register new hotkey: {}. Restoring the previous one.",
                  started.error());
        restore_previous(app, state, desktop, *previous);
        return started;
    }

    Result<void> stored;
    {
        // The inner block releases the database guard before the fallback below waits on the
        // hotkey thread. A failed lock and a failed write both end up in stored, so they share
        // that fallback.
        auto db = lock_db(state);
        stored = db ? store_hotkey(**db, spec) : std::unexpected(std::move(db.error()));
        if (stored) log::info("Hotkey settings saved to database");
    }
    if (!stored) {
        // The new hotkey would run while the current spec and the row still name the previous
        // one: switch back so that all three agree.
        log::info("Failed to save the new hotkey: {}. Restoring the previous one.", stored.error());
        // The previous hotkey is started only once the new one has stopped. Whatever happens here,
        // the caller gets the storage error.
        if (stop_hotkey_thread(state)) restore_previous(app, state, desktop, *previous);
        return stored;
    }

    {
        auto current = state.hotkey_spec->lock();
        if (!current) return std::unexpected(lock_error_text(current.error()));
        **current = spec;
    }
    log::info("=== register_hotkey_with_spec command completed ===");
    return {};
}

}  // namespace qv::commands

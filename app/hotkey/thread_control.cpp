/*
 * Ties the hotkey thread to the application's state. Starting spawns the thread with the shared
 * stop flag and, once it has registered, stores its handle under the lock; stopping raises that
 * flag, takes the handle out and waits for the thread to end.
 */
#include "app/hotkey/thread_control.h"

#include <optional>
#include <utility>

#include "app/hotkey/press.h"
#include "base/log.h"

namespace qv::app_hotkey {

std::expected<void, std::string> start_hotkey_thread(shell::App& app,
                                                     const platform::Desktop& desktop,
                                                     AppState& state, HotkeySpec spec,
                                                     std::chrono::milliseconds report_wait) {
    // The callback outlives this call; capturing this reference refers to the Focus object itself,
    // not to the local name.
    platform::Focus& focus = desktop.focus;
    auto running = hotkey::spawn_hotkey_thread(
        desktop.hotkey_listeners, state.hotkey_stop, spec,
        [&app, &focus](std::uint32_t) { handle_hotkey_press(app, focus); }, report_wait);
    if (!running) return std::unexpected(std::move(running.error()));

    auto slot = state.hotkey_thread->lock();
    if (!slot) return std::unexpected(lock_error_text(slot.error()));
    **slot = std::move(*running);
    log::info("Hotkey registered successfully");
    return {};
}

std::expected<void, std::string> stop_hotkey_thread(AppState& state) {
    state.hotkey_stop->store(true);
    std::optional<hotkey::HotkeyThread> running;
    {
        auto slot = state.hotkey_thread->lock();
        if (!slot) return std::unexpected(lock_error_text(slot.error()));
        // Leaves the slot empty, so a second stop finds no thread to wait for.
        running = std::exchange(**slot, std::nullopt);
    }
    if (running) hotkey::finish_hotkey_thread(std::move(*running));
    return {};
}

}  // namespace qv::app_hotkey

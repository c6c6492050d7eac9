#pragma once
// The set-up step, run once by the shell on the event loop's thread as soon as the loop runs and
// both windows exist (hidden): starts the backup task, brings up the main window, keeps the
// palette hidden (again 300 ms later), attaches both windows' event handlers and builds the tray.
#include <asio/any_io_executor.hpp>
#include <chrono>
#include <expected>
#include <functional>
#include <string>

#include "config/app_context.h"
#include "shell/shell.h"

namespace qv::setup {

inline constexpr std::chrono::milliseconds kSecondPaletteHideDelay{300};

struct SetupInputs {
    // Starts the backup task (run_backup_scheduler with its own copy of the backup settings) as a
    // detached task; called first, before any window is touched. It must not block.
    std::function<void()> start_backup_task;
    // Runs the delayed palette hide and the debounced window-state saves.
    asio::any_io_executor executor;
    // The configuration's default window icon; empty rgba when there is none.
    config::Icon default_icon;
};

// Window failures are printed and skipped. Fails only when the shell cannot build the tray (its
// menu items, menu or icon), with the shell's text; the completion banner is then not printed.
std::expected<void, std::string> setup_app(shell::App& app, SetupInputs inputs);

// Waits 300 ms on `executor`, then hides "palette" once, whatever its state, and prints the
// outcome.
void hide_palette_after_delay(shell::App& app, const asio::any_io_executor& executor);

}  // namespace qv::setup

#pragma once
// What a press of the global hotkey does: remember where the user was, bring up the palette and
// tell the pages.
#include "platform/focus.h"
#include "shell/shell.h"

namespace qv::app_hotkey {

// Prints "🔥 HOTKEY TRIGGERED! 🔥 Showing palette...", records the insertion target
// (record_target_window), then shows and focuses "palette" and broadcasts "prompts-data-changed"
// and then "hotkey-triggered" (null payloads) to every page. Without a palette window it prints
// "ERROR: Palette window not found, falling back to main window" and shows and focuses "main",
// sending no event. A failed step is printed ("Failed to show palette: {}", ...) and the next
// still runs. Runs on the hotkey thread: the window operations wait for the event loop.
void handle_hotkey_press(shell::App& app, platform::Focus& focus);

}  // namespace qv::app_hotkey

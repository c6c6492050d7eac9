#pragma once
// The window commands of the pages: show the main window or the palette, hide the palette, ask the
// palette to reload its prompts, and quit. Each runs to its end inside the dispatcher's call,
// prints its progress lines and returns unit or its error text; none touches the database.
#include <expected>
#include <string>

#include "platform/desktop.h"
#include "shell/shell.h"

namespace qv::windows {

// Shows and focuses "main". Errors: "Main window not found", "Failed to show main window: {}"
// (the focus is then not tried), "Failed to focus main window: {}".
std::expected<void, std::string> show_main_window(shell::App& app);

// Records the insertion target first (record_target_window with the desktop's focus), then shows
// and focuses "palette" and broadcasts "prompts-data-changed" to every page; a failed broadcast or
// visibility query is only printed. Errors: "Palette window not found", "Failed to show palette:
// {}", "Failed to focus palette: {}" (no event after either).
std::expected<void, std::string> show_palette(shell::App& app, const platform::Desktop& desktop);

// Hides "palette"; no palette is unit. Error: "Failed to hide palette: {}".
std::expected<void, std::string> hide_palette(shell::App& app);

// Sends "prompts-data-changed" to the palette's page only; no palette is unit and sends nothing.
// Error: "Failed to emit reload event: {}".
std::expected<void, std::string> reload_palette_prompts(shell::App& app);

// Saves both windows' size and position (a failure is printed) and ends the process with status
// 0 through the shell. Returns only if the shell's exit does (a test shell).
std::expected<void, std::string> quit_app(shell::App& app);

}  // namespace qv::windows

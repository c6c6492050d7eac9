#pragma once
// The tray icon's description and its two-item menu: "Quorvinel" opens the main window,
// "Закрыть" saves the windows' size and position and ends the program.
#include <string_view>

#include "config/app_context.h"
#include "shell/shell.h"

namespace qv::setup {

inline constexpr std::string_view kOpenMainItem = "open_main";
inline constexpr std::string_view kQuitItem = "quit";

// The icon with tooltip "Quorvinel", the menu items `open_main` and `quit` in that order and
// handle_tray_menu_event as the menu handler. `icon` becomes the tray image when it is a whole
// RGBA image; an empty one prints "No default window icon available for tray", a malformed one
// is left out silently.
shell::TrayConfig tray_config(shell::App& app, const config::Icon& icon);

// For each chosen menu item, on the event loop's thread. `quit` ends the process with status 0
// through the shell even when the save fails; any other id is printed and changes nothing.
void handle_tray_menu_event(shell::App& app, std::string_view item_id);

}  // namespace qv::setup

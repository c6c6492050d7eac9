/*
 * Describes the tray for the shell and answers its menu. The item ids given to the menu are the
 * same constants the handler compares against, so a choice travels from the shell through the
 * stored callback back into this code. That callback keeps a reference to the shell, which must
 * outlive the tray.
 */
#include "app/setup/tray_menu.h"

#include <string>

#include "base/debug_text.h"
#include "base/log.h"
#include "config/names.h"

namespace qv::setup {

shell::TrayConfig tray_config(shell::App& app, const config::Icon& icon) {
    shell::TrayConfig tray;
    // Four bytes per pixel are required: a 32 by 32 icon must hold exactly 4096 bytes, otherwise
    // the image fields stay at their defaults.
    if (icon.rgba.empty()) {
        log::info("No default window icon available for tray");
    } else if (icon.width > 0 && icon.height > 0 &&
               icon.rgba.size() == std::size_t{icon.width} * icon.height * 4) {
        tray.icon_rgba.assign(icon.rgba.begin(), icon.rgba.end());
        tray.icon_width = icon.width;
        tray.icon_height = icon.height;
    }
    tray.tooltip = "Quorvinel";
    tray.menu = {{std::string(kOpenMainItem), "Quorvinel"}, {std::string(kQuitItem), "Закрыть"}};
    tray.on_menu_item = [&app](const std::string& id) { handle_tray_menu_event(app, id); };
    return tray;
}

void handle_tray_menu_event(shell::App& app, std::string_view item_id) {
    if (item_id == kOpenMainItem) {
        if (!app.has_window(config::kMainWindow)) {
            log::info("Main window not found when handling tray menu");
            return;
        }
        if (auto shown = app.show(config::kMainWindow); !shown) {
            log::info("Failed to show main window from tray: {}", shown.error());
        }
        if (auto focused = app.set_focus(config::kMainWindow); !focused) {
            log::info("Failed to focus main window from tray: {}", focused.error());
        }
    } else if (item_id == kQuitItem) {
        log::info("Quit selected from tray menu; saving window state and exiting app.");
        // Saving has to come before the exit call, while the shell is still running and can report
        // the windows' geometry.
        if (auto saved = app.save_window_state(shell::kStateSize | shell::kStatePosition); !saved) {
            log::info("Failed to save window state on quit: {}", saved.error());
        }
        app.exit(0);
    } else {
        log::info("Unhandled tray menu item: {}", debug_quote(item_id));
    }
}

}  // namespace qv::setup

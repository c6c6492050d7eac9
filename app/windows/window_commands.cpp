/*
 * Carries out the window commands: showing, hiding and refreshing the palette, showing the main
 * window, and quitting. A step the command depends on returns its failure as text with a prefix
 * naming the step, while a side step is logged and passed over. Showing the palette is the longest
 * path: record the target, show, focus, then announce the data change.
 */
#include "app/windows/window_commands.h"

#include <fmt/format.h>

#include "app/windows/target_window.h"
#include "base/log.h"
#include "config/events.h"
#include "config/names.h"

namespace qv::windows {

std::expected<void, std::string> show_main_window(shell::App& app) {
    log::info("=== show_main_window command called ===");
    if (!app.has_window(config::kMainWindow)) return std::unexpected("Main window not found");
    log::info("Main window found, showing and focusing...");
    if (auto shown = app.show(config::kMainWindow); !shown) {
        return std::unexpected(fmt::format("Failed to show main window: {}", shown.error()));
    }
    // A failure here returns an error although the window has already been shown; nothing hides it
    // again.
    if (auto focused = app.set_focus(config::kMainWindow); !focused) {
        return std::unexpected(fmt::format("Failed to focus main window: {}", focused.error()));
    }
    log::info("Main window operations completed");
    return {};
}

std::expected<void, std::string> show_palette(shell::App& app, const platform::Desktop& desktop) {
    log::info("=== show_palette command called ===");
    // Has to come before show and set_focus: once the palette has the focus, it would be the
    // foreground window, and the window to paste into could no longer be found.
    record_target_window(app, desktop.focus);
    if (!app.has_window(config::kPaletteWindow)) return std::unexpected("Palette window not found");
    log::info("Palette window found, showing and focusing...");

    // Both visibility queries serve the log alone; neither answer changes what follows.
    if (auto visible = app.is_visible(config::kPaletteWindow)) {
        log::info("Palette visibility before show: {}", *visible);
    } else {
        log::info("Failed to check palette visibility: {}", visible.error());
    }
    if (auto shown = app.show(config::kPaletteWindow); !shown) {
        return std::unexpected(fmt::format("Failed to show palette: {}", shown.error()));
    }
    if (auto visible = app.is_visible(config::kPaletteWindow)) {
        log::info("Palette visibility after show: {}", *visible);
    } else {
        log::info("Failed to check palette visibility after show: {}", visible.error());
    }
    // Failing here returns before the event below is sent, with the palette already shown.
    if (auto focused = app.set_focus(config::kPaletteWindow); !focused) {
        return std::unexpected(fmt::format("Failed to focus palette: {}", focused.error()));
    }
    log::info("Palette operations completed");

    // Sent with emit_all, not just to the palette as in reload_palette_prompts. The palette is up
    // by now, so a failed send doesn't fail the command.
    if (auto sent = app.emit_all(config::kPromptsDataChanged, Json()); sent) {
        log::info("Prompts-data-changed event emitted successfully");
    } else {
        log::info("Failed to emit prompts-data-changed event: {}", sent.error());
    }
    return {};
}

std::expected<void, std::string> hide_palette(shell::App& app) {
    log::info("=== hide_palette command called ===");
    // A palette that doesn't exist counts as hidden, so this succeeds where show_palette reports
    // an error.
    if (!app.has_window(config::kPaletteWindow)) return {};
    if (auto hidden = app.hide(config::kPaletteWindow); !hidden) {
        return std::unexpected(fmt::format("Failed to hide palette: {}", hidden.error()));
    }
    log::info("Palette hidden successfully");
    return {};
}

std::expected<void, std::string> reload_palette_prompts(shell::App& app) {
    log::info("=== reload_palette_prompts command called ===");
    if (!app.has_window(config::kPaletteWindow)) return {};
    // Sending is this command's whole work, so its failure is returned, unlike in show_palette.
    if (auto sent = app.emit_to(config::kPaletteWindow, config::kPromptsDataChanged, Json());
        !sent) {
        return std::unexpected(fmt::format("Failed to emit reload event: {}", sent.error()));
    }
    log::info("Prompts data changed event emitted to palette");
    return {};
}

std::expected<void, std::string> quit_app(shell::App& app) {
    log::info("=== quit_app command called ===");
    // Must precede exit, which isn't expected to return. A failed save is logged and the program
    // quits anyway.
    if (auto saved = app.save_window_state(shell::kStateSize | shell::kStatePosition); !saved) {
        log::info("Failed to save window state on quit_app: {}", saved.error());
    }
    app.exit(0);
    return {};  // only a shell that breaks its exit promise gets here
}

}  // namespace qv::windows

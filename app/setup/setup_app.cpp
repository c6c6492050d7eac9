/*
 * Runs the set-up sequence over the shell's windows: the backup task is started first, then the
 * main window is shown, then the palette is hidden, and last the tray is built. One debounce
 * object is created in between and handed to both window steps, so the handlers they register
 * share its counter and outlive this code through shared ownership. Window problems are logged and
 * the sequence goes on; a tray error alone is returned to the caller. A second palette hide is
 * left behind on the executor and runs after set-up has returned.
 */
#include "app/setup/setup_app.h"

#include <fmt/format.h>

#include <asio/steady_timer.hpp>
#include <memory>

#include "app/setup/tray_menu.h"
#include "app/setup/window_events.h"
#include "base/debug_text.h"
#include "base/log.h"
#include "config/names.h"

namespace qv::setup {
namespace {

// ["main", "palette"]
std::string labels_debug_form(const std::vector<std::string>& labels) {
    std::string text = "[";
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // The separator goes before every label but the first, so one label gives ["main"] and an
        // empty list gives [].
        if (i) text += ", ";
        text += debug_quote(labels[i]);
    }
    return text + "]";
}

// Ok(true), Ok(false) or Err("...")
std::string result_debug_form(const std::expected<bool, std::string>& result) {
    // The outer test asks whether the query worked, the dereference what it answered: a hidden
    // window gives Ok(false), not Err.
    if (result) return *result ? "Ok(true)" : "Ok(false)";
    return "Err(" + debug_quote(result.error()) + ")";
}

void bring_up_main_window(shell::App& app, const std::shared_ptr<WindowStateDebounce>& debounce) {
    if (!app.has_window(config::kMainWindow)) {
        log::info("Main window not found!");
        log::info("Available windows: {}", labels_debug_form(app.window_labels()));
        return;
    }
    log::info("Main window found: {}", config::kMainWindow);
    if (auto shown = app.show(config::kMainWindow)) {
        log::info("Window shown successfully");
    } else {
        log::info("Failed to show window: {}", debug_quote(shown.error()));
    }
    // Focus is tried even after a failed show, as the two calls report separately and neither
    // failure ends the set-up.
    if (auto focused = app.set_focus(config::kMainWindow)) {
        log::info("Window focused successfully");
    } else {
        log::info("Failed to focus window: {}", debug_quote(focused.error()));
    }
    log::info("Window is visible: {}", result_debug_form(app.is_visible(config::kMainWindow)));
    log::info("Window is focused: {}", result_debug_form(app.is_focused(config::kMainWindow)));
    // The handler holds its own shared pointer because the one in setup_app is gone once set-up
    // returns, while window events keep coming.
    app.on_window_event(config::kMainWindow, [debounce](shell::WindowEvent& event) {
        debounce->handle_window_geometry_event(event);
    });
    // The shell is captured by reference here, so it must outlive the handlers registered with it.
    app.on_window_event(config::kMainWindow, [&app](shell::WindowEvent& event) {
        handle_main_window_close(app, event);
    });
}

void keep_palette_hidden(shell::App& app, const asio::any_io_executor& executor,
                         const std::shared_ptr<WindowStateDebounce>& debounce) {
    if (!app.has_window(config::kPaletteWindow)) {
        log::info("Palette window not found during setup");
        log::info("Available windows: {}", labels_debug_form(app.window_labels()));
        return;
    }
    log::info("Palette window found: {}", config::kPaletteWindow);
    // The answer is only logged; the hide below runs whether the palette was visible, hidden or
    // could not be queried.
    if (auto visible = app.is_visible(config::kPaletteWindow)) {
        log::info("Palette visibility at setup (before force hide): {}", *visible);
    } else {
        log::info("Failed to check palette visibility at setup: {}", debug_quote(visible.error()));
    }
    if (auto hidden = app.hide(config::kPaletteWindow)) {
        log::info("Palette force-hidden at setup");
    } else {
        log::info("Failed to force-hide palette at setup: {}", debug_quote(hidden.error()));
    }
    hide_palette_after_delay(app, executor);
    app.on_window_event(config::kPaletteWindow,
                        [&app](shell::WindowEvent& event) { handle_palette_close(app, event); });
    app.on_window_event(config::kPaletteWindow, [debounce](shell::WindowEvent& event) {
        debounce->handle_window_geometry_event(event);
    });
}

}  // namespace

void hide_palette_after_delay(shell::App& app, const asio::any_io_executor& executor) {
    // The wait's handler owns the timer. Were it a plain local, its destructor at the end of this
    // function would cancel the wait and the second hide would never happen.
    auto timer = std::make_shared<asio::steady_timer>(executor, kSecondPaletteHideDelay);
    timer->async_wait([&app, timer](const std::error_code& error) {
        // A cancelled wait arrives here as an error and must not touch the window.
        if (error) return;
        if (auto hidden = app.hide(config::kPaletteWindow)) {
            log::info("Palette force-hidden after 300ms delay");
        } else {
            log::info("Delayed palette hide (300ms) ignored/failed: {}",
                      debug_quote(hidden.error()));
        }
    });
}

std::expected<void, std::string> setup_app(shell::App& app, SetupInputs inputs) {
    log::info("=== Setting up application ===");
    if (inputs.start_backup_task) inputs.start_backup_task();

    // Both windows get this same object; one each would mean two counters, and a burst across both
    // windows would save twice.
    auto debounce = WindowStateDebounce::create(app, inputs.executor);
    bring_up_main_window(app, debounce);
    keep_palette_hidden(app, inputs.executor, debounce);

    // On failure the window handlers and the pending palette hide stay in place; nothing done so
    // far is rolled back.
    if (auto tray = app.create_tray(tray_config(app, inputs.default_icon)); !tray) {
        return std::unexpected(tray.error());
    }
    log::info("=== Application setup complete ===");
    return {};
}

}  // namespace qv::setup

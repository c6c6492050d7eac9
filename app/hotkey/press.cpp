#include "app/hotkey/press.h"

#include "app/state/app_state.h"
#include "app/windows/target_window.h"
#include "base/log.h"
#include "config/events.h"
#include "config/names.h"

namespace qv::app_hotkey {
namespace {

// Runs `step`; a failure is printed as `failure` around the shell's text.
template <typename Step>
void try_step(fmt::format_string<const std::string&> failure, Step&& step) {
    if (auto done = step(); !done) {
        const std::string& text = done.error();
        log::info(failure, text);
    }
}

}  // namespace

void handle_hotkey_press(shell::App& app, platform::Focus& focus) {
    log::info("🔥 HOTKEY TRIGGERED! 🔥 Showing palette...");
    // The pages reload the list as the events arrive, tens of milliseconds from now: what the
    // library holds is read meanwhile, beside the window steps.
    if (const auto state = app.state<AppState>(); state && state->list_refresher) {
        state->list_refresher->request();
    }
    windows::record_target_window(app, focus);

    if (app.has_window(config::kPaletteWindow)) {
        try_step("Failed to show palette: {}", [&] { return app.show(config::kPaletteWindow); });
        try_step("Failed to focus palette: {}",
                 [&] { return app.set_focus(config::kPaletteWindow); });
        try_step("Failed to emit prompts-data-changed event: {}",
                 [&] { return app.emit_all(config::kPromptsDataChanged, Json()); });
        try_step("Failed to emit hotkey-triggered event: {}",
                 [&] { return app.emit_all(config::kHotkeyTriggered, Json()); });
        return;
    }
    log::info("ERROR: Palette window not found, falling back to main window");
    if (!app.has_window(config::kMainWindow)) return;
    try_step("Failed to show main window: {}", [&] { return app.show(config::kMainWindow); });
    try_step("Failed to focus main window: {}", [&] { return app.set_focus(config::kMainWindow); });
}

}  // namespace qv::app_hotkey

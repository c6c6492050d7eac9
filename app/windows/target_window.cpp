/*
 * Stores the foreground window as the paste target unless it is one of the program's own.
 */
#include "app/windows/target_window.h"

#include "app/state/app_state.h"
#include "config/names.h"

namespace qv::windows {

void record_target_window(shell::App& app, platform::Focus& focus) {
    const auto state = app.state<AppState>();
    if (!state || !state->target_window) return;

    const auto foreground = focus.foreground_window();
    if (!foreground) return;
    // Showing the palette while it already has the focus would otherwise replace the user's window
    // with the palette itself.
    for (std::string_view label : {config::kPaletteWindow, config::kMainWindow}) {
        if (!app.has_window(label)) continue;
        const auto handle = app.native_handle(label);
        if (handle && focus.is_same_window(*handle, *foreground)) return;
    }

    auto target = state->target_window->lock();
    if (!target) return;
    **target = *foreground;
}

}  // namespace qv::windows

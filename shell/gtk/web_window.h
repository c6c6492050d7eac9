#pragma once
// One configured window: its GTK window, its web view with the bridge, and the window operations
// the shell performs on it. Main thread only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <string>

#include "shell/gtk/gtk_app.h"
#include "shell/window_state/window_state_store.h"

namespace qv::shell::gtk {

// Creates window and view, hidden, from `window.config`; connects the bridge, the navigation
// policy and the window events. The page is not loaded yet.
void build_web_window(WebWindow& window, WebKitWebContext* context, const std::string& script,
                      bool automation);

void present_window(GtkWidget* window);
std::expected<NativeWindow, std::string> x11_window_id(GtkWidget* window);
void toggle_maximize(GtkWidget* window);
void start_window_drag(GtkWidget* window);
void set_min_size(GtkWidget* window, double width, double height);

WindowStateRecord capture_window_state(const WebWindow& window);
// Restores the kinds in `flags` that `saved` holds, except visibility: the window stays hidden. A
// position is brought onto the nearest monitor's work area first. Returns the geometry given to
// the window when a position was restored.
std::optional<ScreenRect> apply_window_state(GtkWidget* window, const SavedWindowState& saved,
                                             std::uint32_t flags);

}  // namespace qv::shell::gtk

#pragma once
// One configured window: its GTK window, its web view with the bridge, and the window operations
// the shell performs on it. Main thread only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_context.h"
#include "shell/gtk/link_policy.h"
#include "shell/shell.h"
#include "shell/window_state/window_state_store.h"
#include "shell/window_state/work_area.h"

namespace qv::shell::gtk {

struct WebWindow;

// What a window's signal handlers need of the shell that owns the window. Main thread only.
class WindowHost {
  public:
    virtual ~WindowHost() = default;
    // A page posted a message to the bridge; `reply` answers it.
    virtual void receive_call(WebWindow& window, JSCValue* message,
                              WebKitScriptMessageReply* reply) = 0;
    // Runs the window's event handlers.
    virtual void fire(WebWindow& window, WindowEvent& event) = 0;
    // A new document replaced the page: the old page's listeners are gone.
    virtual void page_committed(WebWindow& window) = 0;
    // The page and what it loads have arrived.
    virtual void page_loaded(WebWindow& window) = 0;
    // The window became the active one.
    virtual void gained_focus(WebWindow& window) = 0;
    virtual void window_destroyed(WebWindow& window) = 0;
    // A clicked link that leaves the pages, for the system's handler.
    virtual std::expected<void, std::string> open_link(std::string_view uri) = 0;
    // The opener's scope, which decides which clicked links may leave.
    virtual OpenerScope opener_allows() = 0;
};

// One configured window with its view. Touched only on the main thread.
struct WebWindow {
    WindowHost* host = nullptr;
    config::WindowConfig config;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::vector<WindowEventHandler> handlers;
    int x = 0, y = 0, width = 0, height = 0;
    bool placed = false;  // the first configure event only records the geometry
    // The geometry the window last had on screen (or was restored to), which is what a save
    // records while it is hidden: the toolkit would report a position of its own choosing then.
    std::optional<ScreenRect> shown;
    bool handed_to_automation = false;
    // The page painted unseen before the first show (first_paint.h): while under way, the shaping
    // that hides the window; and whether it has begun, or the window has been shown.
    const std::function<bool(NativeWindow, bool)>* painting_unseen = nullptr;
    bool first_paint_done = false;
};

// Creates window and view, hidden, from `window.config` with `icon` (none when empty); connects
// the bridge, the navigation policy and the window events to `window.host`. The page is not
// loaded yet.
void build_web_window(WebWindow& window, WebKitWebContext* context, const std::string& script,
                      const config::Icon& icon, bool automation);

// Raises and focuses a shown window; a hidden one is left hidden.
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

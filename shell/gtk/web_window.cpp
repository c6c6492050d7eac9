/*
 * Builds a GTK window around a WebKit view and ties both to the window's host. The signal
 * callbacks turn what the toolkit and the page do into calls on that host, and settle navigations
 * and close requests by its answers. They get the address of the WebWindow as their data, so it
 * must stay where it is for as long as the signals can fire. The remaining functions work on a
 * window already built: they present, drag and size it, and save or restore its state. Saving
 * relies on the place that the configure callback recorded while the window was on screen.
 */
#include "shell/gtk/web_window.h"

#include <gdk/gdkx.h>

#include <optional>
#include <vector>

#include "base/log.h"
#include "shell/gtk/app_icon.h"
#include "shell/gtk/bridge_script.h"
#include "shell/gtk/gpu_rendering.h"
#include "shell/gtk/link_policy.h"

namespace qv::shell::gtk {
namespace {

// TRUE tells WebKit that the message is taken, so answering through `reply` is left to the host.
gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer data) {
    auto* window = static_cast<WebWindow*>(data);
    window->host->receive_call(*window, message, reply);
    return TRUE;
}

// A failure is only logged; the caller refuses the navigation in the view either way.
void open_externally(WebWindow& window, const char* uri) {
    if (auto opened = window.host->open_link(uri); !opened) {
        log::info("Failed to open {}: {}", uri, opened.error());
    }
}

// Settles navigations and requests for new windows. TRUE means the decision was made here, so each
// path returning it must first use, download or ignore the decision; FALSE leaves responses to
// WebKit's default.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    auto* window = static_cast<WebWindow*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    // A request for a new window counts as a clicked link whatever its navigation type. Whether
    // the user started it is passed on separately, so a window asked for by a script alone has
    // clicked_link true and by_user false.
    Navigation asked{
        .clicked_link = new_window || webkit_navigation_action_get_navigation_type(action) ==
                                          WEBKIT_NAVIGATION_TYPE_LINK_CLICKED,
        .by_user = webkit_navigation_action_is_user_gesture(action) != FALSE};
    NavigationVerdict verdict = judge_navigation(uri, asked, window->host->opener_allows());
    // This verdict is only logged here; it falls through to the ignore at the end.
    if (verdict == NavigationVerdict::RefuseUnstarted) {
        log::info("Refused to open {}: the user did not start it", uri);
    }
    // Staying is possible only in this view. A link that asks for a new window and is judged Stay
    // passes all the branches below and is ignored, so it neither opens a window nor replaces the
    // page.
    if (verdict == NavigationVerdict::Stay && !new_window) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    if (verdict == NavigationVerdict::Download) {
        webkit_policy_decision_download(decision);
        return TRUE;
    }
    if (verdict == NavigationVerdict::OpenWithSystem) open_externally(*window, uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Null tells WebKit that no view was made for the request, so the page gets no second window.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* window = static_cast<WebWindow*>(data);
    // A new document has none of the old one's listeners.
    if (event == WEBKIT_LOAD_COMMITTED) window->host->page_committed(*window);
    if (event == WEBKIT_LOAD_FINISHED) window->host->page_loaded(*window);
}

// Connected only under automation. Destroying the widget directly emits no delete-event, so the
// host is not asked through CloseRequested and cannot prevent this close; on_destroy still runs.
void on_view_close(WebKitWebView*, gpointer data) {
    auto* window = static_cast<WebWindow*>(data);
    if (window->window) gtk_widget_destroy(window->window);
}

// The host answers through the event itself: prevent_close set during fire() gives TRUE, which
// keeps the window. With FALSE, GTK goes on to destroy it and on_destroy follows.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<WebWindow*>(data);
    WindowEvent event{.kind = WindowEventKind::CloseRequested};
    window->host->fire(*window, event);
    return event.prevent_close ? TRUE : FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
    auto* window = static_cast<WebWindow*>(data);
    window->host->window_destroyed(*window);
}

// Compares the place and size with those recorded last and reports only what differs: going from
// 100,100 at 800 by 600 to 120,100 at the same size fires Moved with x 120 and no Resized. FALSE
// on every path lets GTK do its own handling of the event.
gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* window = static_cast<WebWindow*>(data);
    // Painted unseen, the window is where the toolkit put it, not where it will be shown.
    if (window->painting_unseen) return FALSE;
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
    gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
    bool moved = x != window->x || y != window->y;
    bool resized = width != window->width || height != window->height;
    // Recorded before the events go out, so a handler that reads the window finds the new values,
    // and a repeated configure event with the same values reports nothing.
    window->x = x;
    window->y = y;
    window->width = width;
    window->height = height;
    if (gtk_widget_get_mapped(widget))
        window->shown = ScreenRect{.x = x, .y = y, .width = width, .height = height};
    // The first event that gets here only records where the window starts; it is not reported as a
    // move or a resize.
    if (!window->placed) {
        window->placed = true;
        return FALSE;
    }
    if (moved) {
        WindowEvent event{.kind = WindowEventKind::Moved, .x = x, .y = y};
        window->host->fire(*window, event);
    }
    if (resized) {
        WindowEvent event{.kind = WindowEventKind::Resized,
                          .width = static_cast<std::uint32_t>(width),
                          .height = static_cast<std::uint32_t>(height)};
        window->host->fire(*window, event);
    }
    return FALSE;
}

// The host hears of both directions through the event, but gained_focus follows only when the
// window became active, and after the Focused event.
void on_active_changed(GObject* object, GParamSpec*, gpointer data) {
    auto* window = static_cast<WebWindow*>(data);
    bool active = gtk_window_is_active(GTK_WINDOW(object));
    WindowEvent event{.kind = active ? WindowEventKind::Focused : WindowEventKind::Unfocused};
    window->host->fire(*window, event);
    if (active) window->host->gained_focus(*window);
}

// Switches the engine feature named `identifier` on or off; an unknown name changes nothing.
void set_feature(WebKitSettings* settings, std::string_view identifier, bool enabled) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        // The string_view on the left makes this compare the characters, not the pointers.
        if (identifier == webkit_feature_get_identifier(feature)) {
            webkit_settings_set_feature_enabled(settings, feature, enabled);
        }
    }
    // The list is the caller's to release. The features belong to it, so it must outlive the loop.
    webkit_feature_list_unref(features);
}

// An icon installed under a name wins over the built-in pixels, which serve only when there is
// none.
void set_window_icon(GtkWindow* window, const config::Icon& icon) {
    if (std::string name = installed_icon_name(); !name.empty()) {
        gtk_window_set_icon_name(window, name.c_str());
        return;
    }
    // Four bytes per pixel: 32 by 32 needs exactly 4096. With fewer, the pixbuf would reach past
    // the data. The test for empty catches 0 by 0, where the sizes agree.
    if (icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4 ||
        icon.rgba.empty()) {
        return;
    }
    // The pixels are not copied, so `icon.rgba` must outlive the window that keeps the pixbuf.
    GBytes* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    gtk_window_set_icon(window, pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
}

// The work area (the monitor less panels and docks) of every monitor.
std::vector<ScreenRect> monitor_work_areas(GtkWidget* window) {
    std::vector<ScreenRect> areas;
    GdkDisplay* display = gtk_widget_get_display(window);
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        GdkRectangle area{};
        gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &area);
        // The areas share one desktop-wide coordinate system, so a monitor to the right of one
        // 1920 wide may begin at x 1920.
        areas.push_back(
            ScreenRect{.x = area.x, .y = area.y, .width = area.width, .height = area.height});
    }
    return areas;
}

}  // namespace

// Leaves the window realized but not shown, and loads no page. The order matters: the script and
// the message handler go into the content manager the view is made with, the visual is set before
// realizing, and the window manager hints that need a native window come after it.
void build_web_window(WebWindow& window, WebKitWebContext* context, const std::string& script,
                      const config::Icon& icon, bool automation) {
    const config::WindowConfig& config = window.config;

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Injected before the page's own scripts run, so they find the bridge in place; frames inside
    // the page do not get it.
    WebKitUserScript* bridge =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);
    std::string handler(kMessageHandler);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(),
                                                                           nullptr);
    // The part after the colons limits the callback to messages for this one handler.
    std::string signal = "script-message-with-reply-received::" + handler;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(on_script_message), &window);

    // These properties can be set only while the view is constructed. The view takes its own
    // reference to the content manager, so ours is dropped right after.
    window.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                               "user-content-manager", content,
                                               "is-controlled-by-automation", automation, nullptr));
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(window.view);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // A transparent window keeps the accelerated mode: the plain one does not keep its clear
    // corners clear.
    if (!gpu_available() && !config.transparent) {
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    // Scrolled on its own thread, the list is a layer of its own that every frame clips to the
    // panel's rounded corners: in software GL that clip cost about a quarter second of processor
    // each time the palette was shown. Scrolled with the page, it is painted inside the panel.
    if (!gpu_available() && config.transparent) {
        set_feature(settings, "AsyncOverflowScrolling", false);
    }
    g_signal_connect(window.view, "decide-policy", G_CALLBACK(on_decide_policy), &window);
    g_signal_connect(window.view, "create", G_CALLBACK(on_create), &window);
    g_signal_connect(window.view, "load-changed", G_CALLBACK(on_load_changed), &window);
    if (automation) g_signal_connect(window.view, "close", G_CALLBACK(on_view_close), &window);

    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    window.window = widget;
    GtkWindow* gtk_window = GTK_WINDOW(widget);
    gtk_window_set_title(gtk_window, config.title.c_str());
    gtk_window_set_default_size(gtk_window, static_cast<int>(config.width),
                                static_cast<int>(config.height));
    // One minimum alone is enough; the missing side becomes 0, so a min_width of 400 on its own
    // gives 400 by 0.
    if (config.min_width || config.min_height) {
        set_min_size(widget, config.min_width.value_or(0), config.min_height.value_or(0));
    }
    gtk_window_set_resizable(gtk_window, config.resizable);
    gtk_window_set_decorated(gtk_window, config.decorations);
    gtk_window_set_keep_above(gtk_window, config.always_on_top);
    gtk_window_set_keep_below(gtk_window, config.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(gtk_window, config.skip_taskbar);
    gtk_window_set_skip_pager_hint(gtk_window, config.skip_taskbar);
    gtk_window_set_focus_on_map(gtk_window, config.focus);
    // Independent of `focus`, which only decides whether the window takes the focus as it appears;
    // it can still be focused later.
    gtk_window_set_accept_focus(gtk_window, TRUE);
    gtk_window_set_deletable(gtk_window, config.closable);
    if (config.center) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
    set_window_icon(gtk_window, icon);
    if (config.transparent) {
        // Three things must let the desktop through: GTK's own background, the window's visual,
        // which needs an alpha channel, and the view's background. Without such a visual the
        // window keeps its default one.
        gtk_widget_set_app_paintable(widget, TRUE);
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget))) {
            gtk_widget_set_visual(widget, visual);
        }
        GdkRGBA clear{.red = 0, .green = 0, .blue = 0, .alpha = 0};
        webkit_web_view_set_background_color(window.view, &clear);
    }
    gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(window.view));
    gtk_widget_show(GTK_WIDGET(window.view));
    // Creates the native window, which gdk_window_set_functions below needs; the visual must be
    // settled by now.
    gtk_widget_realize(widget);
    if (!config.maximizable || !config.minimizable || !config.resizable || !config.closable) {
        // Lists what is allowed, so a window that only lacks resizing keeps move, minimize,
        // maximize and close. Moving is always kept. When nothing is forbidden, the hint is not
        // set at all.
        int functions = GDK_FUNC_MOVE;
        if (config.resizable) functions |= GDK_FUNC_RESIZE;
        if (config.minimizable) functions |= GDK_FUNC_MINIMIZE;
        if (config.maximizable) functions |= GDK_FUNC_MAXIMIZE;
        if (config.closable) functions |= GDK_FUNC_CLOSE;
        gdk_window_set_functions(gtk_widget_get_window(widget),
                                 static_cast<GdkWMFunction>(functions));
    }
    if (config.maximized) gtk_window_maximize(gtk_window);
    if (config.fullscreen) gtk_window_fullscreen(gtk_window);

    // Connected last, so signals emitted by the setup steps above do not reach the host as window
    // events.
    g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), &window);
    g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), &window);
    g_signal_connect(widget, "configure-event", G_CALLBACK(on_configure), &window);
    g_signal_connect(widget, "notify::is-active", G_CALLBACK(on_active_changed), &window);
}

// GTK's present would show a hidden window as well, which is why visibility is checked first.
void present_window(GtkWidget* window) {
    // A window hidden since it was shown stays hidden: the hotkey shows the palette and then
    // focuses it, and an Escape typed in between has hidden it again.
    if (!gtk_widget_get_visible(window)) return;
    GdkWindow* native = gtk_widget_get_window(window);
    // A fresh server time lets the window manager accept the activation.
    if (native && GDK_IS_X11_WINDOW(native)) {
        gtk_window_present_with_time(GTK_WINDOW(window), gdk_x11_get_server_time(native));
    } else {
        gtk_window_present(GTK_WINDOW(window));
    }
}

// A widget has no native window until it is realized, so that is done on demand. On a display that
// is not X11, such as Wayland, the caller gets the error.
std::expected<NativeWindow, std::string> x11_window_id(GtkWidget* window) {
    if (!gtk_widget_get_realized(window)) gtk_widget_realize(window);
    GdkWindow* native = gtk_widget_get_window(window);
    if (!native || !GDK_IS_X11_WINDOW(native)) return std::unexpected("not an X11 window");
    return static_cast<NativeWindow>(gdk_x11_window_get_xid(native));
}

// Chooses by the state GTK currently knows, which follows the window manager's reports rather than
// the last request.
void toggle_maximize(GtkWidget* window) {
    if (gtk_window_is_maximized(GTK_WINDOW(window))) {
        gtk_window_unmaximize(GTK_WINDOW(window));
    } else {
        gtk_window_maximize(GTK_WINDOW(window));
    }
}

// Hands the move to the window manager as a drag with button 1, beginning at the pointer's current
// place on the screen. Without a seat or a pointer nothing happens.
void start_window_drag(GtkWidget* window) {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(window), 1, x, y, GDK_CURRENT_TIME);
}

// Fractions are cut off: 480.9 becomes 480. Both sides are set together, so a later call replaces
// both.
void set_min_size(GtkWidget* window, double width, double height) {
    GdkGeometry geometry{};
    geometry.min_width = static_cast<int>(width);
    geometry.min_height = static_cast<int>(height);
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
}

// Needs a window whose widget still exists. One being painted unseen counts as hidden, since the
// user has not been shown it.
WindowStateRecord capture_window_state(const WebWindow& window) {
    WindowStateRecord record;
    record.label = window.config.label;
    GtkWindow* gtk_window = GTK_WINDOW(window.window);
    record.visible = gtk_widget_get_visible(window.window) && !window.painting_unseen;
    // A hidden window is saved where it was last on screen: shown at 200,150 and then hidden, it
    // is recorded at 200,150. One never shown has no such place, so GTK's own answer is taken.
    if (!record.visible && window.shown) {
        record.x = window.shown->x;
        record.y = window.shown->y;
        record.width = window.shown->width;
        record.height = window.shown->height;
    } else {
        gtk_window_get_position(gtk_window, &record.x, &record.y);
        gtk_window_get_size(gtk_window, &record.width, &record.height);
    }
    record.maximized = gtk_window_is_maximized(gtk_window);
    record.decorated = gtk_window_get_decorated(gtk_window);
    GdkWindow* native = gtk_widget_get_window(window.window);
    // Without a native window there is no state to ask for, and fullscreen is recorded as false.
    record.fullscreen = native && (gdk_window_get_state(native) & GDK_WINDOW_STATE_FULLSCREEN);
    return record;
}

// Restores the parts that `flags` selects and that were saved, leaving the rest alone. Returns the
// place given to the window, or nullopt when no position was restored, even if the size was.
std::optional<ScreenRect> apply_window_state(GtkWidget* window, const SavedWindowState& saved,
                                             std::uint32_t flags) {
    GtkWindow* gtk_window = GTK_WINDOW(window);
    ScreenRect placed;
    gtk_window_get_size(gtk_window, &placed.width, &placed.height);
    // Both sides must be saved and positive; a saved 800 by 0 is dropped whole and the current
    // size stays.
    bool sized = (flags & kStateSize) && saved.width && saved.height && *saved.width > 0 &&
                 *saved.height > 0;
    if (sized) {
        placed.width = *saved.width;
        placed.height = *saved.height;
    }
    const bool positioned = (flags & kStatePosition) && saved.x && saved.y;
    if (positioned) {
        const ScreenRect wanted{*saved.x, *saved.y, placed.width, placed.height};
        placed = fit_onto_work_area(wanted, monitor_work_areas(window));
        // The fit may change the size too. Should a wanted width of 1400 come back as 1200, the
        // window must be resized even if no saved size was applied.
        sized = sized || placed.width != wanted.width || placed.height != wanted.height;
    }
    if (sized) gtk_window_resize(gtk_window, placed.width, placed.height);
    if (positioned) {
        // Takes back the centring that build_web_window may have asked for, so that the restored
        // place holds.
        gtk_window_set_position(gtk_window, GTK_WIN_POS_NONE);
        gtk_window_move(gtk_window, placed.x, placed.y);
    }
    if ((flags & kStateDecorations) && saved.decorated) {
        gtk_window_set_decorated(gtk_window, *saved.decorated);
    }
    // A saved false does nothing: a window already maximized stays so. Fullscreen works the same
    // way, while decorations are set in either direction.
    if ((flags & kStateMaximized) && saved.maximized.value_or(false)) {
        gtk_window_maximize(gtk_window);
    }
    if ((flags & kStateFullscreen) && saved.fullscreen.value_or(false)) {
        gtk_window_fullscreen(gtk_window);
    }
    if (!positioned) return std::nullopt;
    return placed;
}

}  // namespace qv::shell::gtk

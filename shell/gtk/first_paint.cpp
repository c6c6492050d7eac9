#include "shell/gtk/first_paint.h"

#include <gdk/gdkx.h>

namespace qv::shell::gtk {
namespace {

// Longer than any first frame takes; an engine that never draws leaves the window hidden then.
constexpr guint kPaintWaitMs = 5000;

// Resolves once the page has drawn: the second frame callback comes after the first frame.
constexpr const char* kAfterAFrame =
    "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));";

NativeWindow native_id(GdkWindow* native) {
    return static_cast<NativeWindow>(GDK_WINDOW_XID(native));
}

void on_frame_drawn(GObject* view, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(view), result, &error)) {
        g_object_unref(value);
    }
    g_clear_error(&error);  // a page that failed to draw is hidden all the same
    end_unseen_paint(*static_cast<WebWindow*>(data));
}

}  // namespace

void paint_unseen(WebWindow& window, const ShapeToNothing& shape) {
    if (!shape || window.first_paint_done || !window.window ||
        gtk_widget_get_visible(window.window)) {
        return;
    }
    GdkWindow* native = gtk_widget_get_window(window.window);
    if (!native || !GDK_IS_X11_WINDOW(native)) return;
    window.first_paint_done = true;
    // The shapes are set on the display alone: the toolkit, which would leave out of its drawing
    // what a shape of its own hides, still draws the whole window.
    if (!shape(native_id(native), true)) return;
    window.painting_unseen = &shape;
    gdk_window_set_override_redirect(native, TRUE);
    gtk_widget_show(window.window);
    webkit_web_view_call_async_javascript_function(window.view, kAfterAFrame, -1, nullptr, nullptr,
                                                   nullptr, nullptr, on_frame_drawn, &window);
    g_timeout_add(
        kPaintWaitMs,
        [](gpointer data) {
            end_unseen_paint(*static_cast<WebWindow*>(data));
            return G_SOURCE_REMOVE;
        },
        &window);
}

void end_unseen_paint(WebWindow& window) {
    const ShapeToNothing* shape = window.painting_unseen;
    if (!shape) return;
    window.painting_unseen = nullptr;
    if (!window.window) return;
    gtk_widget_hide(window.window);
    GdkWindow* native = gtk_widget_get_window(window.window);
    if (!native) return;
    gdk_window_set_override_redirect(native, FALSE);
    // The unmap reaches the display before the shapes that would show the window again.
    gdk_display_sync(gdk_window_get_display(native));
    (void)(*shape)(native_id(native), false);
}

}  // namespace qv::shell::gtk

#include "shell/gtk/first_paint.h"

#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

namespace qv::shell::gtk {
namespace {

// Longer than any first frame takes; an engine that never draws leaves the window hidden then.
constexpr guint kPaintWaitMs = 5000;

// Resolves once the page has drawn: the second frame callback comes after the first frame.
constexpr const char* kAfterAFrame =
    "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));";

// The window unmanaged and shaped to nothing, so the display shows none of it and sends it no
// clicks, or as before. The shapes are set on the display alone: the toolkit, which would leave
// out of its drawing what a shape of its own hides, still draws the whole window.
void set_unseen(GdkWindow* native, bool unseen) {
    Display* display = GDK_WINDOW_XDISPLAY(native);
    ::Window id = GDK_WINDOW_XID(native);
    for (int kind : {ShapeBounding, ShapeInput}) {
        if (unseen) {
            XShapeCombineRectangles(display, id, kind, 0, 0, nullptr, 0, ShapeSet, Unsorted);
        } else {
            XShapeCombineMask(display, id, kind, 0, 0, None, ShapeSet);
        }
    }
    gdk_window_set_override_redirect(native, unseen);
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

void paint_unseen(WebWindow& window) {
    if (window.first_paint_done || !window.window || gtk_widget_get_visible(window.window)) return;
    GdkWindow* native = gtk_widget_get_window(window.window);
    if (!native || !GDK_IS_X11_WINDOW(native)) return;
    window.first_paint_done = true;
    window.painting_unseen = true;
    set_unseen(native, true);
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
    if (!window.painting_unseen) return;
    window.painting_unseen = false;
    if (!window.window) return;
    gtk_widget_hide(window.window);
    if (GdkWindow* native = gtk_widget_get_window(window.window)) set_unseen(native, false);
}

}  // namespace qv::shell::gtk

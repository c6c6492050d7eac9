#include "shell/gtk/bus_flush.h"

#include <gio/gio.h>

#include <cstdlib>

namespace qv::shell::gtk {

void flush_session_bus(std::chrono::milliseconds limit) {
    // Without an address GLib would try to start a bus of its own.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) return;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return;
    // The flush reports to a context of its own, so that nothing else of the program runs while
    // it is awaited.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    bool done = false;
    g_dbus_connection_flush(
        bus, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            (void)g_dbus_connection_flush_finish(G_DBUS_CONNECTION(source), result, nullptr);
            *static_cast<bool*>(data) = true;
        },
        &done);
    bool timed_out = false;
    GSource* timeout = g_timeout_source_new(static_cast<guint>(limit.count()));
    g_source_set_callback(
        timeout,
        [](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &timed_out, nullptr);
    g_source_attach(timeout, context);
    while (!done && !timed_out) g_main_context_iteration(context, TRUE);
    g_source_destroy(timeout);
    g_source_unref(timeout);
    g_main_context_pop_thread_default(context);
    // A flush that outlasts the wait reports to this context, which nothing iterates again, so
    // `done` is never written after the return; the process is ending and the context stays.
    g_object_unref(bus);
}

}  // namespace qv::shell::gtk

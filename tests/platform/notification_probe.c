// A notification service for the tests: owns org.freedesktop.Notifications on the session bus of
// DBUS_SESSION_BUS_ADDRESS and prints each Notify call as one line "notify APP\tSUMMARY\tBODY".
// Prints "ready" once it owns the name.
#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>

// GDBus checks incoming arguments against these signatures before it calls on_call, so they must
// agree with the format strings there: Notify takes (susssasa{sv}i) and returns (u).
static const gchar introspection[] =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/>"
    "<arg type='i' direction='in'/><arg type='u' direction='out'/></method>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='GetServerInformation'><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/></method>"
    "</interface></node>";

static GDBusNodeInfo* node;
// Starts at 1 because the notification protocol does not allow 0 as an id. The id a caller asks to
// replace is ignored, so each Notify gets a new one.
static guint32 next_id = 1;

static void on_call(GDBusConnection* connection, const gchar* sender, const gchar* path,
                    const gchar* interface, const gchar* method, GVariant* parameters,
                    GDBusMethodInvocation* invocation, gpointer data) {
    (void)connection, (void)sender, (void)path, (void)interface, (void)data;
    if (g_strcmp0(method, "Notify") == 0) {
        const gchar *app, *icon, *summary, *body;
        guint32 replaces;
        gint32 timeout;
        GVariant *actions, *hints;
        // The & strings point into parameters and must not be freed; the @ values are new
        // references, released below.
        g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body,
                      &actions, &hints, &timeout);
        // Printed before the reply, since returning a value gives up the invocation that keeps
        // these strings alive.
        printf("notify %s\t%s\t%s\n", app, summary, body);
        // Output to a pipe is block-buffered, so without the flush a waiting reader would not see
        // the line yet.
        fflush(stdout);
        g_variant_unref(actions);
        g_variant_unref(hints);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", next_id++));
    } else if (g_strcmp0(method, "GetCapabilities") == 0) {
        const gchar* none[] = {NULL};
        // An array holding just the terminator becomes an empty list: no optional capabilities.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", none));
    } else {
        // Only GetServerInformation gets here, as GDBus itself rejects methods missing from the
        // introspection data.
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(ssss)", "probe", "qv", "1", "1.2"));
    }
}

static const GDBusInterfaceVTable vtable = {on_call, NULL, NULL, {0}};

static void on_bus(GDBusConnection* connection, const gchar* name, gpointer data) {
    (void)name, (void)data;
    // Runs once the bus is connected but before the name is requested, so the object already
    // answers when callers can find the name.
    g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                      node->interfaces[0], &vtable, NULL, NULL, NULL);
}

static void on_name(GDBusConnection* connection, const gchar* name, gpointer data) {
    (void)connection, (void)name, (void)data;
    printf("ready\n");
    fflush(stdout);
}

static void on_lost(GDBusConnection* connection, const gchar* name, gpointer data) {
    (void)connection, (void)name, (void)data;
    // Also reached when there is no bus or another process holds the name, so a failed start ends
    // with status 3 instead of waiting without "ready".
    exit(3);
}

int main(void) {
    // Parsed before the loop runs because on_bus reads node->interfaces[0].
    node = g_dbus_node_info_new_for_xml(introspection, NULL);
    g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                   on_bus, on_name, on_lost, NULL, NULL);
    // The callbacks are dispatched from this loop, and nothing here quits it.
    g_main_loop_run(g_main_loop_new(NULL, FALSE));
    return 0;
}

// fake_status_watcher: a stand-in tray host for end-to-end tests. Owns
// org.kde.StatusNotifierWatcher on the session bus, says a host is registered, and prints
// "ITEM <bus name> <object path>" for every item that registers, so a test can reach the item's
// menu over D-Bus. Prints "READY" once it owns the name; ends on SIGTERM.
#include <gio/gio.h>
#include <glib-unix.h>
#include <stdio.h>
#include <string.h>

static const char kIntrospection[] =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierHostRegistered'/>"
    "</interface></node>";

static GPtrArray* items;
static GDBusNodeInfo* info;
static GMainLoop* loop;

static void on_call(GDBusConnection* connection, const char* sender, const char* path,
                    const char* interface, const char* method, GVariant* parameters,
                    GDBusMethodInvocation* invocation, gpointer data) {
    (void)path;
    (void)data;
    if (strcmp(method, "RegisterStatusNotifierItem") == 0) {
        const char* service = NULL;
        g_variant_get(parameters, "(&s)", &service);
        // An item names itself by its object path (the sender is its bus name) or by a bus name.
        const char* name = service[0] == '/' ? sender : service;
        const char* object = service[0] == '/' ? service : "/StatusNotifierItem";
        char* entry = g_strdup_printf("%s%s", name, object);
        g_ptr_array_add(items, entry);
        printf("ITEM %s %s\n", name, object);
        fflush(stdout);
        g_dbus_connection_emit_signal(connection, NULL, "/StatusNotifierWatcher", interface,
                                      "StatusNotifierItemRegistered", g_variant_new("(s)", entry),
                                      NULL);
    }
    g_dbus_method_invocation_return_value(invocation, NULL);
}

static GVariant* on_get(GDBusConnection* connection, const char* sender, const char* path,
                        const char* interface, const char* property, GError** error,
                        gpointer data) {
    (void)connection;
    (void)sender;
    (void)path;
    (void)interface;
    (void)error;
    (void)data;
    if (strcmp(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
    if (strcmp(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (guint i = 0; i < items->len; ++i) {
        g_variant_builder_add(&builder, "s", (const char*)g_ptr_array_index(items, i));
    }
    return g_variant_builder_end(&builder);
}

static const GDBusInterfaceVTable kVtable = {on_call, on_get, NULL, {0}};

static void on_bus(GDBusConnection* connection, const char* name, gpointer data) {
    (void)name;
    (void)data;
    g_dbus_connection_register_object(connection, "/StatusNotifierWatcher", info->interfaces[0],
                                      &kVtable, NULL, NULL, NULL);
}

static void on_name(GDBusConnection* connection, const char* name, gpointer data) {
    (void)connection;
    (void)name;
    (void)data;
    printf("READY\n");
    fflush(stdout);
}

static void on_name_lost(GDBusConnection* connection, const char* name, gpointer data) {
    (void)data;
    // Without a connection the bus itself has gone away: the test is over.
    if (connection) fprintf(stderr, "fake_status_watcher: cannot own %s\n", name);
    g_main_loop_quit(loop);
}

static gboolean on_term(gpointer data) {
    (void)data;
    g_main_loop_quit(loop);
    return G_SOURCE_REMOVE;
}

int main(void) {
    items = g_ptr_array_new_with_free_func(g_free);
    info = g_dbus_node_info_new_for_xml(kIntrospection, NULL);
    loop = g_main_loop_new(NULL, FALSE);
    guint owner =
        g_bus_own_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher",
                       G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_name, on_name_lost, NULL, NULL);
    g_unix_signal_add(SIGTERM, on_term, NULL);
    g_main_loop_run(loop);
    g_bus_unown_name(owner);
    g_dbus_node_info_unref(info);
    return 0;
}

// Preloaded into the program: the first answer to the tray indicator's own request for the session
// bus arrives 700 ms late, after the indicator has already seen the tray host on the bus. That is
// the order a busy machine sometimes gives, in which an indicator never registers with the host.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <gio/gio.h>
#include <string.h>

typedef void (*BusGet)(GBusType, GCancellable*, GAsyncReadyCallback, gpointer);

typedef struct {
    GAsyncReadyCallback callback;
    gpointer user_data;
    GObject* source;
    GAsyncResult* result;
} Late;

static gboolean answer(gpointer data) {
    Late* late = data;
    late->callback(late->source, late->result, late->user_data);
    g_object_unref(late->result);
    g_free(late);
    return G_SOURCE_REMOVE;
}

static void arrived(GObject* source, GAsyncResult* result, gpointer data) {
    Late* late = data;
    late->source = source;
    late->result = g_object_ref(result);
    g_timeout_add(700, answer, late);
}

void g_bus_get(GBusType type, GCancellable* cancellable, GAsyncReadyCallback callback,
               gpointer user_data) {
    static BusGet real;
    static gboolean delayed;
    if (!real) real = (BusGet)dlsym(RTLD_NEXT, "g_bus_get");
    Dl_info caller;
    if (!delayed && dladdr(__builtin_return_address(0), &caller) && caller.dli_fname &&
        strstr(caller.dli_fname, "appindicator")) {
        delayed = TRUE;
        Late* late = g_new0(Late, 1);
        late->callback = callback;
        late->user_data = user_data;
        real(type, cancellable, arrived, late);
        return;
    }
    real(type, cancellable, callback, user_data);
}

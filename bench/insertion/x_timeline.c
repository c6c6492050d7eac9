// Prints, as they happen, the X requests and key events a pick is made of, each with the
// monotonic clock in milliseconds (the clock Node's process.hrtime reads) and the resource-id base
// of the client that made it, so the insertion benchmark can tell where a pick's time goes:
//   mask MASK                                  first: the bits of a resource id within a client
//   T CLIENT unmap WINDOW                      a window hidden (the palette)
//   T CLIENT activate WINDOW                   a _NET_ACTIVE_WINDOW request sent to the root
//   T CLIENT focus WINDOW                      the input focus set (the window manager)
//   T CLIENT owner SELECTION WINDOW            a selection taken
//   T CLIENT convert SELECTION TARGET WINDOW   a selection's owner asked for TARGET
//   T CLIENT answer SELECTION TARGET WINDOW PROPERTY   an owner's answer sent to WINDOW
//   T CLIENT key press|release KEYCODE         a key event (CLIENT 0: it is the server's)
// Uses the RECORD extension on connections of its own; runs until it is killed.
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>
#include <xcb/xcb.h>

static Display* names;  // asks the atoms' names
static Atom net_active_window;

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static unsigned long word(const unsigned char* data, int offset) {
    CARD32 raw;
    memcpy(&raw, data + offset, 4);
    return raw;
}

static void atom_name(Atom atom, char* out, size_t size) {
    char* name = atom == None ? NULL : XGetAtomName(names, atom);
    snprintf(out, size, "%s", name ? name : "None");
    if (name) XFree(name);
}

static void intercepted(XPointer closure, XRecordInterceptData* record) {
    (void)closure;
    const unsigned char* data = record->data;
    const double t = now_ms();
    char a[128], b[128];
    if (record->category == XRecordFromClient && data) {
        switch (data[0]) {
            case X_UnmapWindow:
                printf("%.3f 0x%lx unmap 0x%lx\n", t, record->id_base, word(data, 4));
                break;
            case X_SetSelectionOwner:
                atom_name(word(data, 8), a, sizeof a);
                printf("%.3f 0x%lx owner %s 0x%lx\n", t, record->id_base, a, word(data, 4));
                break;
            case X_ConvertSelection:
                atom_name(word(data, 8), a, sizeof a);
                atom_name(word(data, 12), b, sizeof b);
                printf("%.3f 0x%lx convert %s %s 0x%lx\n", t, record->id_base, a, b, word(data, 4));
                break;
            case X_SendEvent: {
                const unsigned char* event = data + 12;
                const int type = event[0] & 0x7f;
                if (type == SelectionNotify) {
                    atom_name(word(event, 12), a, sizeof a);
                    atom_name(word(event, 16), b, sizeof b);
                    printf("%.3f 0x%lx answer %s %s 0x%lx %s\n", t, record->id_base, a, b,
                           word(event, 8), word(event, 20) == None ? "None" : "set");
                } else if (type == ClientMessage && word(event, 8) == net_active_window) {
                    printf("%.3f 0x%lx activate 0x%lx\n", t, record->id_base, word(event, 4));
                }
                break;
            }
            case X_SetInputFocus:
                printf("%.3f 0x%lx focus 0x%lx\n", t, record->id_base, word(data, 4));
                break;
            default:
                break;
        }
    } else if (record->category == XRecordFromServer && data &&
               (data[0] == KeyPress || data[0] == KeyRelease)) {
        printf("%.3f 0x%lx key %s %d\n", t, record->id_base,
               data[0] == KeyPress ? "press" : "release", data[1]);
    }
    fflush(stdout);
    XRecordFreeData(record);
}

int main(void) {
    Display* control = XOpenDisplay(NULL);
    Display* data = XOpenDisplay(NULL);
    names = XOpenDisplay(NULL);
    if (!control || !data || !names) return 2;
    int major = 0, minor = 0;
    if (!XRecordQueryVersion(control, &major, &minor)) return 3;
    net_active_window = XInternAtom(names, "_NET_ACTIVE_WINDOW", False);

    XRecordRange* ranges[4];
    for (int i = 0; i < 4; ++i) ranges[i] = XRecordAllocRange();
    ranges[0]->core_requests.first = ranges[0]->core_requests.last = X_UnmapWindow;
    ranges[1]->core_requests.first = X_SetSelectionOwner;
    ranges[1]->core_requests.last = X_SendEvent;
    ranges[2]->core_requests.first = ranges[2]->core_requests.last = X_SetInputFocus;
    ranges[3]->device_events.first = KeyPress;
    ranges[3]->device_events.last = KeyRelease;
    XRecordClientSpec clients = XRecordAllClients;
    XRecordContext context = XRecordCreateContext(control, 0, &clients, 1, ranges, 4);
    if (!context) return 4;
    XSync(control, False);
    // The control connection's mask is every client's: the server gives each the same size of
    // range.
    printf("mask 0x%lx\n",
           (unsigned long)xcb_get_setup(XGetXCBConnection(control))->resource_id_mask);
    fflush(stdout);
    if (!XRecordEnableContextAsync(data, context, intercepted, NULL)) return 5;
    const int fd = ConnectionNumber(data);
    for (;;) {
        XRecordProcessReplies(data);
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        select(fd + 1, &readable, NULL, NULL, NULL);
    }
}

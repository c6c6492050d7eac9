// press_probe: one timed press of a key combination through XTest, for the hotkey benchmark.
// `press_probe MODIFIERS KEY [WINDOW]` (e.g. "ctrl+shift" "space" 0x1a00003) holds the
// modifiers, presses and releases KEY and prints "T0 <ms>", the CLOCK_MONOTONIC time just before
// KEY went down; with
// WINDOW it then waits (at most 5 s) until WINDOW is mapped and the window manager's active
// window, and prints "T1 <ms>" (or "TIMEOUT").
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now_ms(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

static void key(Display* display, const char* name, Bool down) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XStringToKeysym(name)), down, 0);
}

static Window active_window(Display* display, Atom net_active_window) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = NULL;
    Window active = None;
    if (XGetWindowProperty(display, DefaultRootWindow(display), net_active_window, 0, 1, False,
                           XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
        data && items == 1) {
        active = *(Window*)data;
    }
    if (data) XFree(data);
    return active;
}

static int viewable(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: press_probe MODIFIERS KEY [WINDOW]\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) return 1;
    const char* held[3];
    int count = 0;
    if (strstr(argv[1], "ctrl")) held[count++] = "Control_L";
    if (strstr(argv[1], "shift")) held[count++] = "Shift_L";
    if (strstr(argv[1], "alt")) held[count++] = "Alt_L";

    for (int i = 0; i < count; ++i) key(display, held[i], True);
    XSync(display, False);
    const double t0 = now_ms();
    key(display, argv[2], True);
    XSync(display, False);
    key(display, argv[2], False);
    for (int i = count - 1; i >= 0; --i) key(display, held[i], False);
    XSync(display, False);
    printf("T0 %.3f\n", t0);
    fflush(stdout);
    if (argc < 4) return 0;

    const Window window = strtoul(argv[3], NULL, 0);
    const Atom net_active_window = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    while (now_ms() - t0 < 5000) {
        if (viewable(display, window) && active_window(display, net_active_window) == window) {
            printf("T1 %.3f\n", now_ms());
            return 0;
        }
        struct timespec pause = {0, 200000};
        nanosleep(&pause, NULL);
    }
    puts("TIMEOUT");
    return 1;
}

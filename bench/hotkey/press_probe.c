// press_probe: one timed press of a key combination through XTest, for the hotkey benchmarks.
// `press_probe MODIFIERS KEY [WINDOW [TOP]]` (e.g. "ctrl+shift" "space" 0x1a00003 120) holds the
// modifiers, presses and releases KEY and prints "T0 <ms>", the CLOCK_MONOTONIC time just before
// KEY went down. With WINDOW it then reads the window's pixels from row TOP (default 0) down every
// millisecond until they have not changed for three seconds (at most 20 s), and prints "T1 <ms>",
// the time the pixels first showed what they settled at: the result as it appears on screen (or
// "TIMEOUT").
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <stdint.h>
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

// An unmapped window cannot be read; that is a state of its own, not an error.
static int ignore_errors(Display* display, XErrorEvent* event) {
    (void)display;
    (void)event;
    return 0;
}

// FNV-1a over the window's pixels from row `top`; 0 while it cannot be read.
static uint64_t pixels_hash(Display* display, Window window, int top) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable ||
        attributes.height <= top) {
        return 0;
    }
    XImage* image = XGetImage(display, window, 0, top, attributes.width, attributes.height - top,
                              AllPlanes, ZPixmap);
    if (!image) return 0;
    uint64_t hash = 1469598103934665603ull;
    const unsigned char* bytes = (const unsigned char*)image->data;
    const size_t size = (size_t)image->bytes_per_line * image->height;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    XDestroyImage(image);
    return hash | 1;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: press_probe MODIFIERS KEY [WINDOW [TOP]]\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) return 1;
    XSetErrorHandler(ignore_errors);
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
    const int top = argc > 4 ? atoi(argv[4]) : 0;
    uint64_t last = 0;
    double since = t0;
    while (now_ms() - t0 < 20000) {
        const uint64_t hash = pixels_hash(display, window, top);
        const double at = now_ms();
        if (hash != last) {
            last = hash;
            since = at;
        } else if (hash != 0 && at - since >= 3000) {
            printf("T1 %.3f\n", since);
            return 0;
        }
        struct timespec pause = {0, 1000000};
        nanosleep(&pause, NULL);
    }
    puts("TIMEOUT");
    return 0;
}

// bare_grab: the floor of the press benchmark. Grabs Ctrl+Shift+F12 on the root window and, on
// each press, maps and focuses a window of its own filled with one colour; prints its window id as
// "WINDOW 0x..." once the grab holds. The benchmark unmaps the window between presses.
#include <X11/Xlib.h>
#include <stdio.h>

// Focusing a window the manager has not mapped yet fails; the press still counts.
static int ignore_errors(Display* display, XErrorEvent* event) {
    (void)display;
    (void)event;
    return 0;
}

int main(void) {
    Display* display = XOpenDisplay(NULL);
    if (!display) return 1;
    XSetErrorHandler(ignore_errors);
    const Window root = DefaultRootWindow(display);
    const KeyCode space = XKeysymToKeycode(display, XStringToKeysym("F12"));
    const unsigned int mods = ControlMask | ShiftMask;
    const unsigned int locks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
    for (int i = 0; i < 4; ++i) {
        XGrabKey(display, space, mods | locks[i], root, False, GrabModeAsync, GrabModeAsync);
    }
    const Window window = XCreateSimpleWindow(display, root, 100, 100, 640, 480, 0, 0, 0x3366cc);
    XStoreName(display, window, "bare grab");
    XSelectInput(display, root, KeyPressMask);
    XSync(display, False);
    printf("WINDOW 0x%lx\n", window);
    fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != KeyPress) continue;
        XMapRaised(display, window);
        XSetInputFocus(display, window, RevertToParent, event.xkey.time);
        XFlush(display);
    }
}

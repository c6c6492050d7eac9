// key_grabber: another X client holding a key combination, for end-to-end tests and as the floor
// of the hotkey benchmark. `key_grabber MODIFIERS KEY` (e.g. "ctrl+shift" "space") grabs KEY with
// the modifiers on the root window of $DISPLAY, in the four Caps Lock/Num Lock variants, and
// prints "GRABBED" or, when the server refuses (another client holds it), "REFUSED" and ends.
// While it holds the grab it prints "PRESS <ms>" for every press, <ms> read from CLOCK_MONOTONIC
// when the event arrives. Ends on SIGTERM.
#include <X11/Xlib.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

static int refused = 0;

static int on_error(Display* display, XErrorEvent* event) {
    (void)display;
    if (event->error_code == BadAccess) refused = 1;
    return 0;
}

static unsigned int modifiers_of(const char* text) {
    unsigned int mask = 0;
    if (strstr(text, "ctrl")) mask |= ControlMask;
    if (strstr(text, "shift")) mask |= ShiftMask;
    if (strstr(text, "alt")) mask |= Mod1Mask;
    return mask;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: key_grabber MODIFIERS KEY\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "key_grabber: cannot open the display\n");
        return 1;
    }
    const KeySym keysym = XStringToKeysym(argv[2]);
    const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
    if (keycode == 0) {
        fprintf(stderr, "key_grabber: no key %s\n", argv[2]);
        return 2;
    }
    const unsigned int mask = modifiers_of(argv[1]);
    const unsigned int locks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
    XSetErrorHandler(on_error);
    for (int i = 0; i < 4; ++i) {
        XGrabKey(display, keycode, mask | locks[i], DefaultRootWindow(display), False,
                 GrabModeAsync, GrabModeAsync);
    }
    XSync(display, False);
    puts(refused ? "REFUSED" : "GRABBED");
    fflush(stdout);
    if (refused) return 0;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != KeyPress) continue;
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        printf("PRESS %.3f\n", now.tv_sec * 1e3 + now.tv_nsec / 1e6);
        fflush(stdout);
    }
}

// key_presser: the user's keyboard under a layout with several groups, for end-to-end tests.
// Unlike xdotool, which makes each key it sends give the symbol it was asked for (locking the
// group it needs), this presses keys as they are, in whichever group is active.
//   key_presser press NAME...   holds the keys named (XKB names: LCTL, LALT, AC08) but the last,
//                               taps the last, and releases the others in reverse order
//   key_presser lock GROUP      locks GROUP (1-based), as a layout switch does
//   key_presser group           prints the active group (1-based)
// on $DISPLAY. Ends with status 1 on an unknown key name, 2 on a usage error.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static KeyCode key_named(XkbDescPtr xkb, const char* name) {
    for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
        if (strncmp(xkb->names->keys[code].name, name, XkbKeyNameLength) == 0) return code;
    }
    return 0;
}

int main(int argc, char** argv) {
    Display* display = XOpenDisplay(NULL);
    if (!display || argc < 2) {
        fprintf(stderr, "usage: key_presser press NAME... | lock GROUP | group\n");
        return 2;
    }
    int status = 0;
    if (strcmp(argv[1], "press") == 0 && argc > 2) {
        XkbDescPtr xkb = XkbGetMap(display, 0, XkbUseCoreKbd);
        if (xkb && XkbGetNames(display, XkbKeyNamesMask, xkb) != Success) {
            XkbFreeKeyboard(xkb, 0, True);
            xkb = NULL;
        }
        KeyCode codes[16];
        const int count = argc - 2 < 16 ? argc - 2 : 16;
        for (int i = 0; i < count && status == 0; ++i) {
            codes[i] = xkb ? key_named(xkb, argv[i + 2]) : 0;
            if (!codes[i]) {
                fprintf(stderr, "key_presser: no key named %s\n", argv[i + 2]);
                status = 1;
            }
        }
        for (int i = 0; i < count && status == 0; ++i)
            XTestFakeKeyEvent(display, codes[i], True, 0);
        for (int i = count - 1; i >= 0 && status == 0; --i) {
            XTestFakeKeyEvent(display, codes[i], False, 0);
        }
        if (xkb) XkbFreeKeyboard(xkb, 0, True);
    } else if (strcmp(argv[1], "lock") == 0 && argc == 3) {
        XkbLockGroup(display, XkbUseCoreKbd, (unsigned int)(atoi(argv[2]) - 1));
    } else if (strcmp(argv[1], "group") == 0) {
        XkbStateRec state;
        XkbGetState(display, XkbUseCoreKbd, &state);
        printf("%d\n", state.group + 1);
    } else {
        status = 2;
    }
    XSync(display, False);
    XCloseDisplay(display);
    return status;
}

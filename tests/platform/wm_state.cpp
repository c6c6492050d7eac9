/*
 * Asks the X server for the property's type alone, with a requested length of zero.
 */
#include "platform/wm_state.h"

namespace qv::testing {

bool has_wm_state(Display* display, Window window) {
    const Atom wm_state = XInternAtom(display, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, window, wm_state, 0, 0, False, AnyPropertyType, &type, &format,
                       &items, &after, &data);
    if (data) XFree(data);
    // The server reports type None exactly when the property does not exist.
    return type != None;
}

}  // namespace qv::testing

#pragma once
// Whether a window manager manages a window: it marks every window it manages with WM_STATE.
#include <X11/Xlib.h>

namespace qv::testing {

// Reads the property without waiting for the manager; false while it has not marked `window` yet.
bool has_wm_state(Display* display, Window window);

}  // namespace qv::testing

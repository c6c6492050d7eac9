#pragma once
// Focus on the operating system's desktop: which top-level window has the keyboard focus, whether
// two handles name one window and whether a window still exists. Backends: x11/ (Xlib, on a
// connection of its own) and fake/ (scripted, for tests).
//
// Threads: every method may be called from any thread; calls are serialised inside the backend.
// No method waits for another program: each is a few round trips to the display server at most.
// Failures of the display server are answered as "no window" or false, never thrown.
#include <optional>

#include "base/native_window.h"

namespace qv::platform {

using qv::NativeWindow;

class Focus {
  public:
    virtual ~Focus() = default;

    // The top-level window that has the keyboard focus now, or nullopt when no window has it
    // (focus on the root, on nothing, or on a window that is already gone).
    virtual std::optional<NativeWindow> foreground_window() = 0;

    // Whether `a` and `b` belong to the same top-level window: a toolkit may focus a child of its
    // window, so two different handles can name one window. False when either is gone (unless
    // they are equal).
    virtual bool is_same_window(NativeWindow a, NativeWindow b) = 0;

    // Whether `window` still exists. False for 0.
    virtual bool window_exists(NativeWindow window) = 0;

    // Asks for `window` (a top-level window, as foreground_window names it) to become the
    // foreground window with the keyboard focus, as SetForegroundWindow does. Returns at once,
    // without waiting for the move: true when the request was made, false when it was refused
    // (the window is gone or cannot take the focus; Win32: the system's foreground rules). Poll
    // foreground_window to see it arrive. X11: a _NET_ACTIVE_WINDOW request as a pager makes it,
    // or, with no window manager, the input focus set directly.
    virtual bool set_foreground_window(NativeWindow window) = 0;

    // Whether `window` belongs to a terminal emulator, which pastes on Ctrl+Shift+V (Ctrl+V is a
    // control character there). X11: the WM_CLASS of its top-level window names one of the
    // common emulators (x11/terminal_classes.h). Win32 and a gone window: false.
    virtual bool is_terminal(NativeWindow window) = 0;
};

}  // namespace qv::platform

#pragma once
// What the password-field guard needs to know about the control that has the keyboard focus in
// the foreground window. Backends: win32/ (the focused window's class and style), x11/ (AT-SPI:
// the platform has no window classes, so it answers whether the control is a password field),
// fake/ (scripted, for tests).
//
// Threads: any thread. Waits: at most 250 ms, whatever the target program does; with no
// accessibility service at all (X11) it answers within 100 ms. Failures are "no control".
#include <cstdint>
#include <optional>
#include <string>

namespace qv::platform {

// The focused control, as far as the platform can tell.
struct FocusedControl {
    // Win32: GetClassNameW of the focused window (at most 63 units), as UTF-8 with unpaired
    // surrogates as U+FFFD. Empty where there are no classes.
    std::string class_name;
    // Win32: GetWindowLongPtrW(GWL_STYLE) of the focused window. 0 where there are no classes.
    std::uint32_t style = 0;
    // Platforms without classes: whether the control is a password field. Win32: nullopt.
    std::optional<bool> is_password;
};

class PasswordGuard {
  public:
    virtual ~PasswordGuard() = default;

    // The control that has the keyboard focus in the foreground window, or nullopt when there is
    // no foreground window, its thread or focused control cannot be had, or the time ran out
    // (Win32: GetForegroundWindow, GetWindowThreadProcessId and GetGUIThreadInfo failing or
    // giving 0; GetClassNameW giving 0 or less). Never queries this program's own windows
    // synchronously (X11: a control of this process is answered as nullopt).
    virtual std::optional<FocusedControl> focused_control() = 0;
};

}  // namespace qv::platform

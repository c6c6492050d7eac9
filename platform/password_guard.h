#pragma once
// What the password-field guard needs to know about the control that has the keyboard focus in
// the foreground window. Backends: win32/ (the focused window's class and style), x11/ (AT-SPI:
// the platform has no window classes, so it answers whether the control is a password field),
// fake/ (scripted, for tests).
//
// Threads: any thread. Waits: Win32 never waits for the target program. X11 waits for the target
// program's answer for at most five seconds (a busy program can take seconds to take in that the
// focus came back to it), and answers within 100 ms when the program is not on the accessibility
// bus or there is no such bus (once the connection to it, made at start-up, is up).
#include <cstdint>
#include <expected>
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

// Why no focused control is given.
enum class NoControl {
    // There is nothing to guard: no foreground window, no focused control, or a program that
    // does not expose its controls (X11: not on the accessibility bus, or no such bus), or
    // (X11) one that shows nothing focused and, in windows read whole, no field that may be a
    // password field where the focus could go.
    kNone,
    // The foreground program exposes its controls but did not say in time which one has the
    // focus, or left a doubt (X11: its windows could not be read whole, or show a field that may
    // be a password field while nothing is marked focused): it may be a password field.
    kUnanswered,
};

class PasswordGuard {
  public:
    virtual ~PasswordGuard() = default;

    // The control that has the keyboard focus in the foreground window. kNone when there is no
    // foreground window or its thread or focused control cannot be had (Win32: GetForegroundWindow,
    // GetWindowThreadProcessId and GetGUIThreadInfo failing or giving 0; GetClassNameW giving 0 or
    // less; X11: the program is not on the accessibility bus, or it shows nothing focused in its
    // active window, or no window active, and no password field or embedded program in the windows
    // where the focus could go). kUnanswered when the time ran out (X11 only), as where nothing
    // shows the focus but a password field is there to take it, or where the program leaves a
    // doubt (then after about a second). X11: a program whose only job is to ask for secrets
    // (pinentry, ssh-askpass, ...) is answered as a password field by what it is. Never queries
    // this program's own windows synchronously (X11: a control of this process is answered as
    // kNone).
    virtual std::expected<FocusedControl, NoControl> focused_control() = 0;
};

}  // namespace qv::platform

#pragma once
// The password-field guard: whether the control that has the focus in the foreground window is
// a password field. Never fails: a control that cannot be had counts as no password field, unless
// its program exposes its controls and did not answer in time.
#include "platform/password_guard.h"

namespace qv {

enum class PasswordCheck {
    kNotPassword,
    kPassword,
    // The target program may be showing a password field: it exposes its controls but did not
    // say in time which one has the focus.
    kCannotTell,
};

// A platform's own answer when it gives one; otherwise an edit control (class name containing
// "edit" in any case) with the password style bit 0x20.
PasswordCheck is_password_field(platform::PasswordGuard& guard);

}  // namespace qv

#pragma once
// The password-field guard: whether the control that has the focus in the foreground window is
// a password field. Never fails: a control that cannot be had counts as no password field.
#include "platform/password_guard.h"

namespace qv {

// A platform's own answer when it gives one; otherwise an edit control (class name containing
// "edit" in any case) with the password style bit 0x20.
bool is_password_field(platform::PasswordGuard& guard);

}  // namespace qv

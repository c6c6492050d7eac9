#pragma once
// The password guard on an X11 desktop, through AT-SPI over D-Bus: the foreground window's program
// is found by its _NET_WM_PID among the programs on the accessibility bus, and asked which of its
// accessible objects has the focus and whether that is a password field. Sees the fields of
// programs that expose their controls on the bus (GTK, browsers, and Qt programs that joined it);
// a program that is not on the bus reads as having no focused control, unless its only job is to
// ask for secrets (x11/secret_prompts.h): that one reads as a password field, by its WM_CLASS or
// program name.
#include <expected>
#include <memory>
#include <string>

#include "platform/focus.h"
#include "platform/password_guard.h"

namespace qv::platform {

// `focus` gives the foreground window and must outlive the guard. Connects to `display_name`
// (nullptr: $DISPLAY) and starts the thread that alone talks to the accessibility bus (so no call
// waits for it to come up). Failure: "Cannot open X display {name}".
std::expected<std::unique_ptr<PasswordGuard>, std::string> open_x11_password_guard(
    Focus& focus, const char* display_name = nullptr);

}  // namespace qv::platform

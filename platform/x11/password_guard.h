#pragma once
// The password guard on an X11 desktop, through AT-SPI over D-Bus: the foreground window's program
// is found by its _NET_WM_PID, and its deepest focused accessible object is asked for its role.
// Sees the fields of programs that expose accessibility (GTK, Qt, browsers); a program that exposes
// none reads as having no focused control.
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

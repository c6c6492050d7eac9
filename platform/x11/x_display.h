#pragma once
// Opening a connection to an X display, the one way every X11 backend does it.
#include <X11/Xlib.h>

#include <expected>
#include <string>

namespace qv::platform {

// Connects to `display_name` (nullptr or empty: $DISPLAY). The caller owns the connection
// (XCloseDisplay). Failure: "Cannot open X display {name}", the name quoted as asked for (or as
// $DISPLAY gives it).
std::expected<Display*, std::string> open_x_display(const char* display_name);

}  // namespace qv::platform

#pragma once
// The desktop of an X11 display, through a connection of its own (never the toolkit's).
#include <expected>
#include <memory>
#include <string>

#include "platform/desktop.h"

namespace qv::platform {

// Connects to `display_name` (nullptr: $DISPLAY). Failure: "Cannot open X display {name}".
std::expected<std::unique_ptr<Desktop>, std::string> open_x11_desktop(
    const char* display_name = nullptr);

}  // namespace qv::platform

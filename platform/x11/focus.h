#pragma once
// Focus on an X11 display, through a connection of its own (never the toolkit's).
#include <expected>
#include <memory>
#include <string>

#include "platform/focus.h"

namespace qv::platform {

// Connects to `display_name` (nullptr: $DISPLAY). Failure: "Cannot open X display {name}".
std::expected<std::unique_ptr<Focus>, std::string> open_x11_focus(
    const char* display_name = nullptr);

}  // namespace qv::platform

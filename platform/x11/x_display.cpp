/*
 * Wraps XOpenDisplay so that a failed connection comes back as text naming the display that was
 * tried.
 */
#include "platform/x11/x_display.h"

#include <fmt/format.h>

#include "base/debug_text.h"

namespace qv::platform {

std::expected<Display*, std::string> open_x_display(const char* display_name) {
    if (display_name && !*display_name) display_name = nullptr;
    Display* display = XOpenDisplay(display_name);
    if (!display) {
        // With no name given, XDisplayName(nullptr) yields the one XOpenDisplay tried.
        const char* shown = display_name ? display_name : XDisplayName(nullptr);
        return std::unexpected(fmt::format("Cannot open X display {}", debug_quote(shown)));
    }
    return display;
}

}  // namespace qv::platform

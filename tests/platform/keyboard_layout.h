#pragma once
// Keyboard layouts on a test display, as a user sets them: setxkbmap for the layouts side by side
// ("us,ru"), a locked group for the one active (what a layout switch changes), and keys by their
// XKB names (<AC08> is the key a US keyboard labels K, whatever the layout puts on it).
// GoogleTest first: Xlib's macros (None, Bool, Status) would break its headers.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
// clang-format on

#include <string>
#include <vector>

namespace qv::testing {

// The layouts and the group made active for a case.
struct Layout {
    std::string layouts;
    int group = 0;
    std::string name() const { return layouts + " (group " + std::to_string(group + 1) + ")"; }
};

// A Cyrillic layout alone, Latin and Cyrillic side by side with either active, and Latin layouts
// whose letters or digits sit elsewhere than on a US keyboard.
inline const std::vector<Layout> kLayouts{
    {"ru", 0}, {"us,ru", 1}, {"ru,us", 0}, {"ru,us", 1}, {"us,ru", 0}, {"de", 0}, {"fr", 0},
};

// Sets the layouts on the display named `display` and locks `group` through `client`.
::testing::AssertionResult use_layout(Display* client, const std::string& display,
                                      const Layout& layout);

// The group the keys give their symbols in now, 0-based.
int active_group(Display* client);

// The key named `name` on the keyboard now, or 0.
KeyCode key_named(Display* client, const char* name);

// Whether any key is down.
bool any_key_down(Display* client);

}  // namespace qv::testing

#pragma once
// Key input on an X11 display through XTest, over a connection of its own. Virtual keys are sent
// as the keys that carry their symbols; Unicode characters that no key carries unshifted are
// typed on spare keycodes bound for the moment; half a second after the last send they are given
// back their empty mapping (a thread of the backend does it), so the keyboard map is as it was.
#include <expected>
#include <memory>
#include <string>

#include "platform/key_input.h"

namespace qv::platform {

// Connects to `display_name` (nullptr: $DISPLAY). Failure: "Cannot open X display {name}", or
// "The X server lacks the XTEST extension".
std::expected<std::unique_ptr<KeyInput>, std::string> open_x11_key_input(
    const char* display_name = nullptr);

}  // namespace qv::platform

#pragma once
// Key input on an X11 display through XTest, over a connection of its own. Virtual keys are sent
// as the keys that carry their symbols, and characters are typed on keys that give them with no
// modifier, in whichever group of the layout has them: a key whose group is not the active one
// goes with that group locked for the moment, and the user's group is locked again at the end of
// the send. What no key carries is typed on spare keycodes bound for the moment; two seconds
// after the last send they are given back their empty mapping (a thread of the backend does it),
// so the keyboard map is as it was.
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

#pragma once
// A window kept mapped with nothing of it on screen, through the X shape extension: its program
// goes on drawing it, while the display shows none of it and sends it no pointer events.
#include <expected>
#include <string>

#include "base/native_window.h"

namespace qv::platform {

// Sets the bounding and input shapes of `window` to nothing (`nothing`), or back to the whole
// window. Runs on a connection of its own to $DISPLAY that is closed once the server has handled
// the requests, so whatever another connection asks afterwards (the map) finds the shapes in
// place. Fails with the display's text, "the X server has no shape extension", or "the window
// could not be shaped" (no such window).
std::expected<void, std::string> shape_to_nothing(NativeWindow window, bool nothing);

}  // namespace qv::platform

#pragma once
// The X11 CLIPBOARD selection as the system clipboard, with the PRIMARY selection beside it as
// its primary_selection(). For each, a thread of its own, with a connection of its own, owns the
// selection and serves it (TARGETS, UTF8_STRING, STRING, INCR for large texts) while the program's
// other threads block, and counts the requests other programs make of it; every call is carried
// out on that thread. Another owner is asked for its TARGETS before its text. On exit the served
// CLIPBOARD text can be handed to the clipboard manager (CLIPBOARD_MANAGER, SAVE_TARGETS).
#include <expected>
#include <memory>
#include <string>

#include "platform/clipboard.h"

namespace qv::platform {

// Connects to `display_name` (nullptr: $DISPLAY) and starts the owner thread. Failure: "Cannot
// open X display {name}", or "The X server lacks the XFIXES extension".
std::expected<std::unique_ptr<Clipboard>, std::string> open_x11_clipboard(
    const char* display_name = nullptr);

}  // namespace qv::platform

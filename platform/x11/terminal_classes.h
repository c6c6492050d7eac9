#pragma once
// The terminal emulators known by their WM_CLASS, and the other programs whose paste is not on
// Ctrl+V (Emacs), each with the keys it binds by default to paste the CLIPBOARD selection or, where
// it binds none to that, PRIMARY (xterm's Shift+Insert), or none at all: text is typed into those.
// Ctrl+V in a terminal is a control character for the program running inside it.
#include <optional>
#include <span>
#include <string_view>

#include "platform/focus.h"

namespace qv::platform {

struct TerminalClass {
    std::string_view name;  // as the emulator sets a part of WM_CLASS, in lower case
    std::optional<TerminalPasteKeys> paste_keys;  // none: no default key pastes anything
    PasteConfirmation confirms = PasteConfirmation::kNever;
    bool watches_clipboard = false;  // pastes only once it has the new owner's formats
    bool editor = false;             // a text editor, not a terminal emulator
};

std::span<const TerminalClass> terminal_classes();

// The terminal a WM_CLASS names (either part, in any case), or nullopt. The class is looked up
// before the instance: a user renames the instance more often (-name), and an emulator started
// under another's name (urxvt as rxvt) keeps its own class.
std::optional<Terminal> terminal_named(std::string_view instance, std::string_view class_name);

}  // namespace qv::platform

#pragma once
// The paste-key programs known by their WM_CLASS: the terminal emulators, and the editors whose
// Ctrl+V is no paste (Emacs, gvim), each with the keys it binds by default to paste the CLIPBOARD
// selection or, where it binds none to that, PRIMARY (xterm's Shift+Insert), or none at all: text
// is typed into those. Ctrl+V in a terminal is a control character for the program running inside
// it.
#include <optional>
#include <span>
#include <string_view>

#include "platform/focus.h"

namespace qv::platform {

struct PasteKeyProgramRow {
    std::string_view name;  // as the program sets a part of WM_CLASS, in lower case
    std::optional<BoundPasteKeys> paste_keys;  // none: no default key pastes anything
    PasteConfirmation confirms = PasteConfirmation::kNever;
    bool watches_clipboard = false;  // pastes only once it has the new owner's formats
    ProgramKind kind = ProgramKind::kTerminal;
};

std::span<const PasteKeyProgramRow> paste_key_program_rows();

// The program a WM_CLASS names (either part, in any case), or nullopt. The class is looked up
// before the instance: a user renames the instance more often (-name), and an emulator started
// under another's name (urxvt as rxvt) keeps its own class.
std::optional<PasteKeyProgram> paste_key_program_named(std::string_view instance,
                                                       std::string_view class_name);

}  // namespace qv::platform

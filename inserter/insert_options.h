#pragma once
// The inserter's settings: plain data, filled once at start-up and read without a lock for the
// whole run. The defaults are the values the application uses.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/focus.h"

namespace qv {

// The key combination that pastes: Ctrl+V, or Ctrl (left out when not `ctrl`) + Shift when
// `shift` + Alt when `alt` + `vk`, pasting the clipboard or, when `primary`, the primary
// selection. NoneBound: the target binds no key that pastes anything, so its text is typed and
// never pasted.
struct PasteKeys {
    enum class Kind { CtrlV, Custom, NoneBound };
    Kind kind = Kind::CtrlV;
    std::uint16_t vk = 0;  // Custom only
    bool shift = false;    // Custom only
    bool alt = false;      // Custom only
    bool ctrl = true;      // Custom only
    bool primary = false;  // Custom only
    bool operator==(const PasteKeys&) const = default;
};

enum class InsertMethod { Auto = 0, SendInput = 1, Clipboard = 2 };

// "Auto", "SendInput", "Clipboard"
std::string_view debug_name(InsertMethod method);

struct InsertOptions {
    // Wait between the paste keys and the clipboard restore; the inserter uses 30 ms when absent.
    std::optional<std::uint64_t> restore_delay_ms = 300;
    std::uint64_t settle_delay_ms = 15;
    PasteKeys paste_keys;
    InsertMethod method = InsertMethod::Auto;
    // What makes the target ask the user before it pastes (a terminal's confirmation): such a
    // paste cannot be known to arrive.
    platform::PasteConfirmation target_confirms = platform::PasteConfirmation::kNever;
    // The target keeps its paste off until it has asked the new clipboard owner for its formats:
    // the paste keys wait longer for that.
    bool target_watches_clipboard = false;
    // The window the text goes to: only its program's requests of the clipboard count as the
    // target looking at the new clipboard or fetching the pasted text, never another program's
    // (a clipboard manager's). 0: no program's count.
    platform::NativeWindow target_window = 0;
    bool operator==(const InsertOptions&) const = default;
};

}  // namespace qv

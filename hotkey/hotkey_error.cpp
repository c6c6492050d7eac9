/*
 * Turns a refused hotkey operation into a kind plus a text, and renders that pair as a sentence
 * for users or as a quoted form for diagnostics. The factories settle the text at creation, so
 * rendering needs no further system call.
 */
#include "hotkey/hotkey_error.h"

#include <fmt/format.h>

#include "base/debug_text.h"
#include "platform/hotkey_listener.h"

namespace qv::hotkey {
namespace {

// Two codes get advice of their own; any other is shown by number, so 5 appears as WIN32_ERROR(5).
std::string refusal_text(std::uint32_t code) {
    switch (code) {
        case platform::kErrorHotkeyAlreadyRegistered:
            return "This hotkey combination is already in use by another application. Try using "
                   "F-keys (F1-F12) with modifiers, or less common key combinations.";
        case platform::kErrorInvalidWindowHandle:
            return "Invalid hotkey combination. Make sure to use at least one modifier key (Ctrl, "
                   "Shift, or Alt).";
        default:
            return fmt::format(
                "Windows error code: {}. This key combination may be reserved by the system or "
                "another application.",
                win32_error_text(code));
    }
}

}  // namespace

HotkeyError HotkeyError::registration_refused(std::uint32_t code,
                                              std::optional<std::string> desktop_text) {
    return HotkeyError(Kind::RegistrationFailed,
                       desktop_text ? std::move(*desktop_text) : refusal_text(code));
}

// The text stays empty because neither rendering of this kind uses it.
HotkeyError HotkeyError::already_registered() { return HotkeyError(Kind::AlreadyRegistered, {}); }

HotkeyError HotkeyError::windows_api(std::string text) {
    return HotkeyError(Kind::WindowsApi, std::move(text));
}

std::string HotkeyError::display() const {
    switch (kind_) {
        case Kind::RegistrationFailed:
            return fmt::format("Failed to register hotkey: {}", text_);
        case Kind::AlreadyRegistered:
            return "Hotkey already registered";
        case Kind::WindowsApi:
            return fmt::format("Windows API error: {}", text_);
    }
    // Each kind returns inside the switch; this line only gives the function a value on every
    // path. A new kind needs its own case, or it would be shown as an empty string.
    return {};
}

std::string HotkeyError::debug() const {
    switch (kind_) {
        case Kind::RegistrationFailed:
            return fmt::format("RegistrationFailed({})", debug_quote(text_));
        case Kind::AlreadyRegistered:
            return "AlreadyRegistered";
        case Kind::WindowsApi:
            // Quoting keeps the text's limits visible inside the parentheses.
            return fmt::format("WindowsApi({})", debug_quote(text_));
    }
    return {};
}

std::string win32_error_text(std::uint32_t code) { return fmt::format("WIN32_ERROR({})", code); }

}  // namespace qv::hotkey

#pragma once
// The hotkey component's error: why a registration or unregistration was refused, with the
// sentences the pages show.
#include <cstdint>
#include <optional>
#include <string>

namespace qv::hotkey {

class HotkeyError {
  public:
    enum class Kind { RegistrationFailed, AlreadyRegistered, WindowsApi };

    // The system refused the registration with error `code`; carries the user text for it: the
    // desktop's own `desktop_text` when it has one, otherwise Win32's text for the code.
    static HotkeyError registration_refused(std::uint32_t code,
                                            std::optional<std::string> desktop_text = {});
    static HotkeyError already_registered();
    static HotkeyError windows_api(std::string text);

    Kind kind() const { return kind_; }
    // "Failed to register hotkey: {user text}", "Hotkey already registered" or
    // "Windows API error: {text}".
    std::string display() const;
    // The variant's name, with its text quoted in parentheses: RegistrationFailed("...").
    std::string debug() const;

  private:
    HotkeyError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

// An error code as written in texts and diagnostics: WIN32_ERROR(5).
std::string win32_error_text(std::uint32_t code);

}  // namespace qv::hotkey

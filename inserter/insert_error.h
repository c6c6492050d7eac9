#pragma once
// The inserter's result and error types. Plain values: copied and compared freely.
#include <cstdint>
#include <string>
#include <string_view>

#include "inserter/insert_options.h"

namespace qv {

// A successful insertion: whole milliseconds it took, and the method that did the work
// (SendInput or Clipboard, never Auto).
struct InsertOutcome {
    std::uint64_t elapsed_ms = 0;
    InsertMethod method = InsertMethod::Clipboard;
    // The target took the text but asks the user before it pastes it: whether it arrives is the
    // user's answer, unknown here.
    bool confirmation_asked = false;
    bool operator==(const InsertOutcome&) const = default;
};

struct InsertError {
    enum class Kind {
        PasswordField,
        PasswordFieldUnknown,
        ClipboardError,
        SendInputError,
        TargetWindowError,
        NotTaken,
        WindowsApi
    };
    Kind kind;
    std::string detail;  // ClipboardError, SendInputError and WindowsApi only

    static InsertError password_field() { return {Kind::PasswordField, {}}; }
    // The target program exposes its controls but did not say in time which one has the focus.
    static InsertError password_field_unknown() { return {Kind::PasswordFieldUnknown, {}}; }
    static InsertError clipboard(std::string detail) {
        return {Kind::ClipboardError, std::move(detail)};
    }
    static InsertError send_input(std::string detail) {
        return {Kind::SendInputError, std::move(detail)};
    }
    static InsertError target_window() { return {Kind::TargetWindowError, {}}; }
    // The paste keys went out but the target never fetched the text they paste.
    static InsertError not_taken() { return {Kind::NotTaken, {}}; }

    // "Password field detected - insertion blocked for security", "The program did not tell in
    // time whether its focused field is a password field - insertion blocked for security",
    // "Failed to get clipboard: {}", "Failed to send input: {}", "Target window not found or not
    // accessible", "The target window did not take the pasted text (it binds no paste to these
    // keys, or was busy)", "Windows API error: {}".
    std::string display() const;
    bool operator==(const InsertError&) const = default;
};

// The notice for an outcome whose confirmation is asked: its summary "Prompt awaiting
// confirmation" and its text "The terminal asks for a confirmation before it pastes the prompt".
extern const std::string_view kConfirmationSummary;
extern const std::string_view kConfirmationText;

}  // namespace qv

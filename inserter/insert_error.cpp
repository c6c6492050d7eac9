/*
 * Builds an error's message from its kind: three kinds put a prefix before `detail`, the others
 * return a fixed sentence and ignore it.
 */
#include "inserter/insert_error.h"

#include <fmt/format.h>

namespace qv {

const std::string_view kConfirmationSummary = "Prompt awaiting confirmation";
const std::string_view kConfirmationText =
    "The terminal asks for a confirmation before it pastes the prompt";

std::string InsertError::display() const {
    switch (kind) {
        case Kind::PasswordField:
            return "Password field detected - insertion blocked for security";
        case Kind::PasswordFieldUnknown:
            return "The program did not tell in time whether its focused field is a password field "
                   "- insertion blocked for security";
        case Kind::ClipboardError:
            // The prefix is the same for reads and writes: a failed open gives "Failed to get
            // clipboard: Failed to open clipboard".
            return fmt::format("Failed to get clipboard: {}", detail);
        case Kind::SendInputError:
            return fmt::format("Failed to send input: {}", detail);
        case Kind::TargetWindowError:
            return "Target window not found or not accessible";
        case Kind::NotTaken:
            return "The target window did not take the pasted text (it binds no paste to these "
                   "keys, or was busy)";
        case Kind::WindowsApi:
            return fmt::format("Windows API error: {}", detail);
    }
    // Reached only when `kind` holds no listed value; a new kind without a case would show its
    // bare detail.
    return detail;
}

}  // namespace qv

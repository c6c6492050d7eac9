#include "inserter/insert_error.h"

#include <fmt/format.h>

namespace qv {

std::string InsertError::display() const {
    switch (kind) {
        case Kind::PasswordField:
            return "Password field detected - insertion blocked for security";
        case Kind::PasswordFieldUnknown:
            return "The program did not tell in time whether its focused field is a password field "
                   "- insertion blocked for security";
        case Kind::ClipboardError:
            return fmt::format("Failed to get clipboard: {}", detail);
        case Kind::SendInputError:
            return fmt::format("Failed to send input: {}", detail);
        case Kind::TargetWindowError:
            return "Target window not found or not accessible";
        case Kind::WindowsApi:
            return fmt::format("Windows API error: {}", detail);
    }
    return detail;
}

}  // namespace qv

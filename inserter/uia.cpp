#include "inserter/uia.h"

#include <algorithm>
#include <string>

#include "base/diag.h"

namespace qv {
namespace {

constexpr std::uint32_t kPasswordStyle = 0x20;  // ES_PASSWORD

// Full Unicode lower-casing turns no non-ASCII character into the ASCII letters of "edit"
// (U+0130 lowers to "i" followed by U+0307, which breaks the word), so ASCII folding decides the
// same.
bool names_edit_control(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return name.find("edit") != std::string::npos;
}

}  // namespace

PasswordCheck is_password_field(platform::PasswordGuard& guard) {
    const auto control = guard.focused_control();
    if (!control) {
        return control.error() == platform::NoControl::kUnanswered ? PasswordCheck::kCannotTell
                                                                   : PasswordCheck::kNotPassword;
    }
    const bool password = control->is_password ? *control->is_password
                                               : names_edit_control(control->class_name) &&
                                                     (control->style & kPasswordStyle) != 0;
    if (password) {
        diag::debug("inserter::uia", "Focused control is a password edit box; blocking insertion");
    }
    return password ? PasswordCheck::kPassword : PasswordCheck::kNotPassword;
}

}  // namespace qv

#pragma once
// The debug form of a text: in double quotes, with backslash, double quote and control characters
// escaped (\t \r \n \0, others as \u{hex}). Used for paths and texts in log lines and errors.
#include <string>
#include <string_view>

namespace qv {

std::string debug_quote(std::string_view text);

}  // namespace qv

#pragma once
// Reading a JSON text without parsing it: where each of its strings ends, so that brackets,
// braces, commas and backslashes inside strings are not taken for structure. Pure; any thread.
#include <cstddef>
#include <string_view>

namespace qv {

// The place of the quote that closes the string whose opening quote is at `open`, or npos when
// the text ends first. A quote after an odd number of backslashes is escaped; nothing else inside
// the string is checked.
std::size_t json_string_end(std::string_view text, std::size_t open);

}  // namespace qv

#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// True when `text` is well-formed UTF-8: no overlong form, no surrogate, nothing past U+10FFFF.
bool is_utf8(std::string_view text);

// The length (1 to 4) of the well-formed UTF-8 sequence starting at text[at], or 0 when none does.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

// The text without leading and trailing characters of the Unicode White_Space property
// (tab to carriage return, space, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000). Bytes that are not valid UTF-8 are never trimmed.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace qv

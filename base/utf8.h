#pragma once
// UTF-8 decoding and encoding by code point. Each ill-formed sequence (a stray byte, a truncated
// or overlong form, a surrogate) decodes as one U+FFFD, so any byte string can be taken apart.
#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

std::u32string decode_utf8(std::string_view text);
std::string encode_utf8(std::u32string_view code_points);

// The number of characters (code points, U+FFFD for each ill-formed sequence).
std::size_t count_chars(std::string_view text);

// The first `count` characters of the text, or the whole text when it is shorter.
std::string_view first_chars(std::string_view text, std::size_t count);

}  // namespace qv

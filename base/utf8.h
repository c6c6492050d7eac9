#pragma once
// UTF-8 decoding and encoding by code point. Each ill-formed sequence (a stray byte, a truncated
// or overlong form, a surrogate) decodes as one U+FFFD, so any byte string can be taken apart.
#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// One character of the text at text[at] (at < text.size()), the program's one UTF-8 decoder.
struct Utf8Char {
    char32_t code_point;  // U+FFFD for an ill-formed sequence
    // 1 to 4; for an ill-formed sequence the length of its maximal well-formed prefix, at least 1.
    std::size_t length;
    bool well_formed;
};
Utf8Char decode_utf8_char(std::string_view text, std::size_t at);

std::u32string decode_utf8(std::string_view text);
std::string encode_utf8(std::u32string_view code_points);

// The number of characters (code points, U+FFFD for each ill-formed sequence).
std::size_t count_chars(std::string_view text);

// The first `count` characters of the text, or the whole text when it is shorter.
std::string_view first_chars(std::string_view text, std::size_t count);

}  // namespace qv

#include "base/unicode.h"

#include <cstdint>

#include "base/utf8.h"

namespace qv {
namespace {

bool is_white_space(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0d) || cp == 0x20 || cp == 0x85 || cp == 0xa0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200a) || cp == 0x2028 || cp == 0x2029 || cp == 0x202f ||
           cp == 0x205f || cp == 0x3000;
}

// Length of the well-formed UTF-8 sequence starting at s[i] and its code point, or 0 when it is
// ill-formed (overlong forms included, so a disguised blank such as C0 A0 is never trimmed).
std::size_t decode_at(std::string_view s, std::size_t i, std::uint32_t& cp) {
    const Utf8Char c = decode_utf8_char(s, i);
    cp = c.code_point;
    return c.well_formed ? c.length : 0;
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
    std::uint32_t cp = 0;
    return decode_at(text, at, cp);
}

bool is_utf8(std::string_view text) {
    std::uint32_t cp = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = decode_at(text, i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string_view trim_unicode_whitespace(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::uint32_t cp = 0;
        const std::size_t len = decode_at(s, begin, cp);
        if (len == 0 || !is_white_space(cp)) break;
        begin += len;
    }
    std::size_t end = s.size();
    while (end > begin) {
        // Step back to the start of the last sequence.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) >> 6) == 2 &&
               end - start < 4) {
            --start;
        }
        std::uint32_t cp = 0;
        const std::size_t len = decode_at(s, start, cp);
        if (len == 0 || start + len != end || !is_white_space(cp)) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

}  // namespace qv

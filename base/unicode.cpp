#include "base/unicode.h"

#include <cstdint>

namespace qv {
namespace {

bool is_white_space(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0d) || cp == 0x20 || cp == 0x85 || cp == 0xa0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200a) || cp == 0x2028 || cp == 0x2029 || cp == 0x202f ||
           cp == 0x205f || cp == 0x3000;
}

// Length of the UTF-8 sequence starting at s[i] and its code point, or 0 when not valid.
// Overlong forms count as not valid, so a disguised blank such as C0 A0 is never trimmed.
std::size_t decode_at(std::string_view s, std::size_t i, std::uint32_t& cp) {
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80         ? 1
                      : (c >> 5) == 6  ? 2
                      : (c >> 4) == 14 ? 3
                      : (c >> 3) == 30 ? 4
                                       : 0;
    if (len == 0 || i + len > s.size()) return 0;
    cp = len == 1 ? c : c & (0x7f >> len);
    for (std::size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc >> 6) != 2) return 0;
        cp = (cp << 6) | (cc & 0x3f);
    }
    if (cp < kSmallest[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
    return len;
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

/*
 * Turns UTF-8 bytes into code points and back. Everything that reads text here steps through
 * decode_utf8_char, which reports a length of at least 1 for good and bad input alike, so loops
 * adding that length reach the end and agree on where each character begins. Encoding goes the
 * other way and also puts U+FFFD for what has no valid form. No state is kept between calls.
 */
#include "base/utf8.h"

#include <cstdint>

namespace qv {
namespace {

constexpr char32_t kReplacement = 0xfffd;

}  // namespace

// The maximal well-formed prefix of an ill-formed sequence stands as one U+FFFD, as Unicode
// advises; well_formed is false exactly when code_point is such a stand-in.
Utf8Char decode_utf8_char(std::string_view text, std::size_t i) {
    // Read without a bounds check: i must lie inside the text.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) return {.code_point = c, .length = 1, .well_formed = true};
    std::size_t len = 0;
    char32_t value = 0;
    unsigned char low = 0x80, high = 0xbf;  // the allowed range of the second byte
    // C0 and C1 are left to the last branch, since they could begin nothing but overlong forms of
    // ASCII.
    if (c >= 0xc2 && c <= 0xdf) {
        len = 2, value = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
        len = 3, value = c & 0x0f;
        // After E0, a second byte below A0 would be overlong; after ED, one above 9F would give a
        // surrogate.
        if (c == 0xe0) low = 0xa0;
        if (c == 0xed) high = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        len = 4, value = c & 0x07;
        // Likewise F0 with less than 90 is overlong, and F4 with more than 8F passes U+10FFFF.
        if (c == 0xf0) low = 0x90;
        if (c == 0xf4) high = 0x8f;
    } else {
        return {.code_point = kReplacement, .length = 1, .well_formed = false};
    }
    for (std::size_t k = 1; k < len; ++k) {
        const auto cc = i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
        const unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xbf;
        if (i + k >= text.size() || cc < lo || cc > hi) {
            // The offending byte is not counted, so it is decoded afresh: E2 82 41 gives one
            // U+FFFD of length 2, then "A".
            return {.code_point = kReplacement, .length = k, .well_formed = false};
        }
        // Six bits join per byte: E2 82 AC runs through 0x2, 0x82 and 0x20AC.
        value = (value << 6) | (cc & 0x3f);
    }
    return {.code_point = value, .length = len, .well_formed = true};
}

std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = decode_utf8_char(text, i);
        i += c.length;
        out.push_back(c.code_point);
    }
    return out;
}

std::string encode_utf8(std::u32string_view code_points) {
    std::string out;
    out.reserve(code_points.size());
    for (char32_t cp : code_points) {
        if (cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) cp = kReplacement;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        } else {
            out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        }
    }
    return out;
}

std::size_t count_chars(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        i += decode_utf8_char(text, i).length;
    }
    return count;
}

std::string_view first_chars(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < count && i < text.size(); ++n) {
        i += decode_utf8_char(text, i).length;
    }
    return text.substr(0, i);
}

}  // namespace qv

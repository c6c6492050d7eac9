#include "base/unicode.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(UnicodeTrim, RemovesWhiteSpaceAtBothEndsOnly) {
    const struct {
        std::string_view text;
        std::string_view trimmed;
    } cases[] = {
        {"  Work\t\n", "Work"},
        {"\u3000Work\u3000", "Work"},  // ideographic space
        {"\u00a0a b\u00a0", "a b"},    // no-break space; inner blank kept
        {"\u0085\u2028\u2029\u202f\u205f\u1680\u2000\u200ax\v\f\r", "x"},
        {" \u3000 \t", ""},
        {"\u200bx\u200b", "\u200bx\u200b"},          // zero-width space is not White_Space
        {"\xC0\xA0x\xC0\xA0", "\xC0\xA0x\xC0\xA0"},  // overlong blank: not valid UTF-8
        {"\xA0x \xA0", "\xA0x \xA0"},                // stray continuation bytes
        {" x\xE3\x80", "x\xE3\x80"},                 // cut-off U+3000 at the end
        {"\xE3\x80\x80\xE3\x80", "\xE3\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim_unicode_whitespace(c.text), c.trimmed) << c.text;
    }
}

TEST(Utf8Check, AcceptsWellFormedTextOnly) {
    using namespace std::string_view_literals;
    const struct {
        std::string_view text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain/ascii/path", true},
        {"a\0b"sv, true},  // NUL is a character; refusing it is the caller's job
        {"\u00e9\u20ac\U0010FFFF", true},
        {"\xC0\xAF", false},          // overlong '/'
        {"\xE0\x80\xAF", false},      // overlong, three bytes
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xE2\x82", false},          // cut off
        {"\x80", false},              // a lone continuation byte
        {"\xFF", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_utf8(c.text), c.valid) << c.text;
    }
}

}  // namespace
}  // namespace qv

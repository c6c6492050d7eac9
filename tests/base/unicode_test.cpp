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

}  // namespace
}  // namespace qv

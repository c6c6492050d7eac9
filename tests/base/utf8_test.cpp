/*
 * Checks decoding, encoding, counting and cutting of UTF-8, with characters of one to four bytes.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// A cut-off sequence that began well, E2 82, is one replacement. In ED A0 80 the second byte may
// not follow ED, so nothing joins up and each of the three bytes gets its own.
TEST(Utf8, DecodesEachIllFormedSequenceAsOneReplacement) {
    struct Case {
        std::string bytes;
        std::u32string chars;
    };
    const std::vector<Case> cases{
        {"a\u00e9\u20ac\U0001F600", U"a\u00e9\u20ac\U0001F600"},
        {"\xc0\xaf", U"\ufffd\ufffd"},            // overlong
        {"\xed\xa0\x80", U"\ufffd\ufffd\ufffd"},  // a surrogate
        {"\xe2\x82", U"\ufffd"},                  // cut short at the end
        {"\xe2\x82x", U"\ufffdx"},                // cut short before a character
        {"\xff", U"\ufffd"},
        {std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_utf8(c.bytes), c.chars) << c.bytes;
    EXPECT_EQ(encode_utf8(U"a\u00e9\u20ac\U0001F600"), "a\u00e9\u20ac\U0001F600");
}

// Lengths are in characters: U+1F600 takes four bytes but counts as one.
TEST(Utf8, CountsAndCutsByCharacter) {
    EXPECT_EQ(count_chars("\u00e9\u00e9\u00e9"), 3u);
    EXPECT_EQ(first_chars("\u00e9\U0001F600x", 2), "\u00e9\U0001F600");
    EXPECT_EQ(first_chars("ab", 120), "ab");
}

}  // namespace
}  // namespace qv

#include "base/json_string_scanner.h"

#include <gtest/gtest.h>

#include <string>

#include "base/json_depth.h"

namespace qv {
namespace {

constexpr std::size_t npos = std::string_view::npos;

TEST(JsonStrings, FindsTheQuoteThatClosesAString) {
    const struct {
        std::string_view text;
        std::size_t open;
        std::size_t end;
    } cases[] = {
        {R"("")", 0, 1},         // the empty string
        {R"("abc",1)", 0, 4},    // what follows is not read
        {R"(x "a" "b")", 2, 4},  // from the first string's quote
        {R"(x "a" "b")", 6, 8},  // from the second's
        {R"("a\"b")", 0, 5},     // an escaped quote
        {R"("a\\"b")", 0, 4},    // an escaped backslash before the closing quote
        {R"("a\\\"b")", 0, 7},   // backslash, then quote, both escaped
        {R"("\\")", 0, 3},       // backslashes right after the opening quote
        {R"("\"")", 0, 3},       // an escaped quote right after the opening quote
        {R"("[{,]}")", 0, 6},    // structure inside a string is text
        {R"("\u0022")", 0, 7},   // an escape of a quote is no quote
        {R"("abc)", 0, npos},    // the text ends first
        {R"("abc\")", 0, npos},  // its last quote escaped
        {"\"", 0, npos},         // a lone quote
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json_string_end(c.text, c.open), c.end) << c.text << " from " << c.open;
    }
}

TEST(JsonStrings, BracketsInsideStringsAreNoNesting) {
    const struct {
        std::string text;
        bool deeper_than_two;
    } cases[] = {
        {"[[[1]]]", true},
        {"[[1],[2]]", false},
        {R"(["[[[", "]]]"])", false},
        {R"(["\"[[[", 1])", false},  // an escaped quote does not end the string
        {R"(["\\", [[1]]])", true},  // an escaped backslash does not escape the quote
        {R"(["[[[)", false},         // an open string to the end
        {R"({"a":{"b":{"c":1}}})", true},
        {"]]]][[", false},  // closing brackets first do not count down below 0
        {std::string(100'000, '['), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json_nests_deeper_than(c.text, 2), c.deeper_than_two) << c.text.substr(0, 40);
    }
}

}  // namespace
}  // namespace qv

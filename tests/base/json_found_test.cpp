/*
 * Pins the wording that names a JSON value found in place of the expected one, and the quoting it
 * uses for strings.
 */
#include "base/json_found.h"

#include <gtest/gtest.h>

#include "base/debug_text.h"

namespace qv {
namespace {

// Numbers are parsed from text because their spelling decides the kind: 32.0 stays floating point.
// Floats are written out without an exponent, so 1.5e-7 becomes 0.00000015.
TEST(JsonFound, DescribesEachKindOfValue) {
    const struct {
        Json value;
        const char* words;
    } cases[] = {
        {Json(nullptr), "null"},
        {Json(true), "boolean `true`"},
        {Json(false), "boolean `false`"},
        {Json::parse("5"), "integer `5`"},
        {Json::parse("-7"), "integer `-7`"},
        {Json::parse("18446744073709551615"), "integer `18446744073709551615`"},
        {Json::parse("1.5"), "floating point `1.5`"},
        {Json::parse("32.0"), "floating point `32.0`"},
        {Json::parse("-0.0"), "floating point `-0.0`"},
        {Json::parse("1e20"), "floating point `100000000000000000000.0`"},
        {Json::parse("1.5e-7"), "floating point `0.00000015`"},
        {Json::parse("-2.5e3"), "floating point `-2500.0`"},
        {Json("a\"b\\c\n\t\x01"), "string \"a\\\"b\\\\c\\n\\t\\u{1}\""},
        {Json::array(), "sequence"},
        {Json::object(), "map"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe_found(c.value), c.words) << c.value.dump();
    EXPECT_EQ(invalid_type(Json(nullptr), "a string"), "invalid type: null, expected a string");
}

TEST(DebugText, QuotesAndEscapes) {
    EXPECT_EQ(debug_quote(R"(C:\data\"x")"), R"("C:\\data\\\"x\"")");
    // The explicit length keeps the leading NUL: three control bytes, a blank and the two bytes of
    // é make 6.
    EXPECT_EQ(debug_quote(std::string("\0\r\x7f é", 6)), R"("\0\r\u{7f} é")");
}

}  // namespace
}  // namespace qv

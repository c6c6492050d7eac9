/*
 * Checks the reader that takes a hotkey as raw text, so that parsing and shape errors both come
 * back as causes ending in a line and column. One test feeds it the compact JSON writer's output,
 * one pins exact causes for a table of texts, and one asks only that malformed texts are refused
 * with a position. The columns expected here count characters from 1 on the current line, with 0
 * for empty text, so any change to a sample text can shift the number beside it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/records/json_forms.h"
#include "app/records/readers.h"

namespace qv {
namespace {

// This text is 46 characters long, which the columns below depend on: an "x" added to its end is
// reported at column 47.
constexpr const char* kDefaultText = R"({"ctrl":true,"shift":true,"alt":false,"vk":32})";

// Writing and reading back must lose nothing, including the largest 16-bit key code, 65535.
TEST(StoredHotkeyReader, ReadsWhatTheCompactFormWrites) {
    for (const HotkeySpec spec : {kDefaultHotkey, HotkeySpec{false, false, true, 65},
                                  HotkeySpec{true, false, true, 65535}}) {
        const auto got = read_stored_hotkey(to_compact_json(to_json(spec)));
        ASSERT_TRUE(got.has_value()) << got.error();
        EXPECT_EQ(*got, spec);
    }
}

// For a wrong scalar the column is that of its last character: 70000 fills columns 44 to 48, so 48
// is reported. A wrong sequence is reported just before its bracket, hence column 11 for a bracket
// at 12. A repeated field is caught at the end of its second key, before the value is read. Names
// nested inside an unknown field don't count as repeats, but a number out of range there still
// fails the whole text.
TEST(StoredHotkeyReader, CausesEndWithWhereReadingStopped) {
    struct Case {
        std::string text;
        std::optional<HotkeySpec> spec;
        const char* cause = nullptr;
    };
    // A std::string, so that the rows can join text to it with +.
    const std::string d = kDefaultText;
    const Case cases[] = {
        {" \r\n\t" + d + " \n ", kDefaultHotkey},
        {"[true,true,false,32]", kDefaultHotkey},
        {R"({"ctrl":true,"shift":true,"alt":false,"vk":32,"note":{"vk":"x","ctrl":[1]}})",
         kDefaultHotkey},
        {"", std::nullopt, "EOF while parsing a value at line 1 column 0"},
        {"  ", std::nullopt, "EOF while parsing a value at line 1 column 2"},
        {"42", std::nullopt,
         "invalid type: integer `42`, expected struct HotkeySpec at line 1 column 2"},
        {"null", std::nullopt, "invalid type: null, expected struct HotkeySpec at line 1 column 4"},
        {d + "x", std::nullopt, "trailing characters at line 1 column 47"},
        {d + "\n  }", std::nullopt, "trailing characters at line 2 column 3"},
        {R"({"ctrl":true,"shift":true,"alt":false,"vk":32,"vk":33})", std::nullopt,
         "duplicate field `vk` at line 1 column 50"},
        {R"({"ctrl":true,"shift":true,"alt":false})", std::nullopt,
         "missing field `vk` at line 1 column 38"},
        {R"({"ctrl":true,"shift":true,"alt":false,"vk":70000})", std::nullopt,
         "invalid value: integer `70000`, expected u16 at line 1 column 48"},
        {R"({"ctrl":true,"shift":true,"alt":false,"vk":32.0})", std::nullopt,
         "invalid type: floating point `32.0`, expected u16 at line 1 column 47"},
        {R"({"ctrl":1})", std::nullopt,
         "invalid type: integer `1`, expected a boolean at line 1 column 9"},
        {"{\n  \"ctrl\": true,\n  \"shift\": [true]\n}", std::nullopt,
         "invalid type: sequence, expected a boolean at line 3 column 11"},
        {"[true,true,false]", std::nullopt,
         "invalid length 3, expected struct HotkeySpec with 4 elements at line 1 column 17"},
        {"[true,true,false,32,0]", std::nullopt,
         "invalid length 5, expected fewer elements in array at line 1 column 22"},
        // Malformed text: the wording is ours, the position is where the parser stopped.
        {R"({"ctrl":true)", std::nullopt, "EOF while parsing an object at line 1 column 12"},
        {R"("abc)", std::nullopt, "EOF while parsing a string at line 1 column 4"},
        {R"({"ctrl":true,})", std::nullopt, "trailing comma at line 1 column 14"},
        {"{\n\"ctrl\" true}", std::nullopt, "expected `:` at line 2 column 11"},
        {"\xEF\xBB\xBF" + d, std::nullopt, "expected value at line 1 column 1"},
        {R"({"ctrl":true,"shift":true,"alt":false,"vk":1e400})", std::nullopt,
         "number out of range at line 1 column 48"},
        {R"({"ctrl":true,"shift":true,"alt":false,"vk":32,"n":-1e400})", std::nullopt,
         "number out of range at line 1 column 56"},
        // The refused token's own text never steers the wording.
        {"{\"a\":\"; expected ':'\x01\"}", std::nullopt,
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 21"},
    };
    // A row with no cause must carry a spec, since it is dereferenced below.
    for (const auto& c : cases) {
        const auto got = read_stored_hotkey(c.text);
        if (c.cause) {
            ASSERT_FALSE(got.has_value()) << c.text;
            EXPECT_EQ(got.error(), c.cause) << c.text;
        } else {
            ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error();
            EXPECT_EQ(*got, *c.spec) << c.text;
        }
    }
}

TEST(StoredHotkeyReader, EveryMalformedTextNamesAPosition) {
    for (const char* text :
         {"{", "[", "{\"ctrl\":tru}", "[true,]", "{1:2}", "[1 2]", "{\"a\":\"\x01\"}",
          "{\"a\":\"\\x\"}", "{\"a\":-}", "{\"a\":1e999}", "\"\\ud800\"", "\xff"}) {
        const auto got = read_stored_hotkey(text);
        ASSERT_FALSE(got.has_value()) << text;
        // The cause is printed on failure because it shows what stood in place of the position.
        EXPECT_TRUE(got.error().find(" at line 1 column ") != std::string::npos) << got.error();
    }
}

}  // namespace
}  // namespace qv

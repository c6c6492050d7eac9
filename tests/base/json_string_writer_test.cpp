#include "base/json_string_writer.h"

#include <gtest/gtest.h>

#include "base/json.h"

namespace qv {
namespace {

// Every special byte or sequence at every position around the 16-byte blocks of the fast scan
// must come out exactly as the JSON writer writes the same text.
TEST(JsonString, WritesEveryTextAsTheJsonWriterDoes) {
    const std::string specials[] = {
        "\"",
        "\\",
        std::string(1, '\0'),
        "\x01",
        "\b",
        "\t",
        "\n",
        "\f",
        "\r",
        "\x1f",
        "\x7f",
        "/",
        "é",
        "日",
        "😀",
        "\xff",
        "\xc3",
        "\xc0\xaf",
        "\xed\xa0\x80",
        "\xf4\x90\x80\x80",
        "\xe2\x82",
        "\xc3\x28",
        "\xf0\x9f\x98",
    };
    for (const std::string& special : specials) {
        for (std::size_t at = 0; at <= 34; ++at) {
            std::string text = std::string(at, 'a') + special + std::string(40 - at, 'b');
            std::string out = "prefix";
            append_json_string(out, text);
            EXPECT_EQ(out, "prefix" + to_compact_json(Json(text))) << at << " " << special;
            std::string tail = std::string(at, 'a') + special;  // the special byte last
            out.clear();
            append_json_string(out, tail);
            EXPECT_EQ(out, to_compact_json(Json(tail))) << at << " " << special;
        }
    }
}

TEST(JsonString, PlainTextIsValidUtf8WithNothingToEscape) {
    EXPECT_TRUE(is_plain_json_text(""));
    EXPECT_TRUE(is_plain_json_text("a longer text of plain ASCII, é and 😀 / DEL \x7f"));
    for (const char* text : {"q\"", "b\\", "tab\t", "\xff", "\xc3", "x\xed\xa0\x80"}) {
        EXPECT_FALSE(is_plain_json_text(text)) << text;
    }
}

}  // namespace
}  // namespace qv

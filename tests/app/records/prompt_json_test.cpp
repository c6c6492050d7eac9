/*
 * Tests the direct writer of prompt JSON in its two layouts, compact and as an element of an
 * indented list. Fixed literals pin the field order, indentation and time format. A further test
 * builds the same prompts as Json values and demands identical bytes from the general writer, so
 * the two ways of writing cannot drift apart unnoticed.
 */
#include "app/records/prompt_json.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "app/records/prompt_json_value.h"
#include "app/records/time_at.h"
#include "base/time_text.h"

namespace qv {
namespace {

using qv::testing::at;

// category and favorite are left at their defaults, which the first test expects as null and
// false.
Prompt sample_prompt() {
    Prompt p;
    p.id = "0b7c5e1e-4f6a-4d0e-9a51-3c2d1f0e9b8a";
    p.title = "Grüße 日本";
    // The literal is split because a hex escape takes in every hex digit that follows: "\x01c"
    // would be one character, not the control character and a c.
    p.content =
        "a\tb\x01"
        "c \"q\" \\ /";
    p.tags = {};
    p.usage_count = 7;
    // Seven fractional digits are written out as nine, .123456700, while the whole second below
    // gets no fraction at all.
    p.created_at = at("2025-01-02T03:04:05.1234567Z");
    p.updated_at = at("2025-01-02T03:04:05+00:00");
    return p;
}

// The prompt as an element of an indented list, the way the export writes it.
std::string in_indented_list(const std::vector<Prompt>& prompts) {
    std::string text;
    for (const auto& prompt : prompts) {
        // An empty text marks the first element. The writer does not indent the opening brace of
        // an element, so the separator supplies the two blanks.
        text += text.empty() ? "[\n  " : ",\n  ";
        append_prompt_json(text, prompt, PromptJsonLayout::InIndentedList);
    }
    return text.empty() ? "[]" : text + "\n]";
}

TEST(PromptJson, WritesEveryFieldInOrder) {
    EXPECT_EQ(prompt_json_text(sample_prompt()),
              R"({"id":"0b7c5e1e-4f6a-4d0e-9a51-3c2d1f0e9b8a","title":"Grüße 日本",)"
              R"("content":"a\tb\u0001c \"q\" \\ /","category":null,"tags":[],"favorite":false,)"
              R"("usage_count":7,"created_at":"2025-01-02T03:04:05.123456700Z",)"
              R"("updated_at":"2025-01-02T03:04:05Z"})");
}

TEST(PromptJson, ExportIsIndentedWithoutFinalLineBreak) {
    Prompt tagged = sample_prompt();
    tagged.title = "T";
    tagged.content = "C";
    tagged.category = "Work";
    tagged.tags = {"a", "b"};
    tagged.favorite = true;
    Prompt untagged = tagged;
    // An empty list is written as [] on one line even in the indented layout.
    untagged.tags = {};
    EXPECT_EQ(in_indented_list({tagged, untagged}),
              "[\n"
              "  {\n"
              "    \"id\": \"0b7c5e1e-4f6a-4d0e-9a51-3c2d1f0e9b8a\",\n"
              "    \"title\": \"T\",\n"
              "    \"content\": \"C\",\n"
              "    \"category\": \"Work\",\n"
              "    \"tags\": [\n"
              "      \"a\",\n"
              "      \"b\"\n"
              "    ],\n"
              "    \"favorite\": true,\n"
              "    \"usage_count\": 7,\n"
              "    \"created_at\": \"2025-01-02T03:04:05.123456700Z\",\n"
              "    \"updated_at\": \"2025-01-02T03:04:05Z\"\n"
              "  },\n"
              "  {\n"
              "    \"id\": \"0b7c5e1e-4f6a-4d0e-9a51-3c2d1f0e9b8a\",\n"
              "    \"title\": \"T\",\n"
              "    \"content\": \"C\",\n"
              "    \"category\": \"Work\",\n"
              "    \"tags\": [],\n"
              "    \"favorite\": true,\n"
              "    \"usage_count\": 7,\n"
              "    \"created_at\": \"2025-01-02T03:04:05.123456700Z\",\n"
              "    \"updated_at\": \"2025-01-02T03:04:05Z\"\n"
              "  }\n"
              "]");
}

// Both layouts give the JSON writer's bytes for the same value, whatever the texts hold.
TEST(PromptJson, GivesTheJsonWritersBytes) {
    std::vector<Prompt> prompts;
    // Each case starts from a new sample, so changes do not carry over from one to the next.
    auto add = [&](auto change) {
        Prompt p = sample_prompt();
        change(p);
        prompts.push_back(p);
    };
    add([](Prompt&) {});
    add([](Prompt& p) {
        // The length 3 keeps the leading NUL in the string. With it come a control character, DEL,
        // the line separator U+2028 and a character of four UTF-8 bytes.
        p.title = std::string("\0\x1f\x7f", 3) + "\u2028 \xF0\x9F\x98\x80";
        // Four kinds of broken UTF-8: a byte that cannot occur, an overlong form, an encoded
        // surrogate and a sequence cut short. Both writers must treat them alike.
        p.content = "bad \xFF\xC0\xAF \xED\xA0\x80 \xE2\x82 end";
        p.category = "say \"hi\" \\ back";
        p.tags = {"", "\n\t", "日本語", "\xC3", "q\"uote"};
        p.favorite = true;
        p.usage_count = std::numeric_limits<std::int64_t>::min();
    });
    add([](Prompt& p) {
        p.category = "";
        p.tags = {"only"};
        p.usage_count = std::numeric_limits<std::int64_t>::max();
        // A leap second, and below it the year 0000 with a single nanosecond, which needs all nine
        // digits.
        p.created_at = at("2016-12-31T23:59:60Z");
        p.updated_at = at("0000-01-01T00:00:00.000000001Z");
    });
    for (const auto& prompt : prompts) {
        const Json value = testing::prompt_json_value(prompt);
        EXPECT_EQ(prompt_json_text(prompt), to_compact_json(value)) << prompt.title;
        EXPECT_EQ(in_indented_list({prompt}), to_indented_json(Json::array({value})))
            << prompt.title;
    }
    // The single-element checks above do not meet the separator between elements; the whole list
    // does.
    EXPECT_EQ(in_indented_list(prompts),
              to_indented_json(testing::prompt_list_json_value(prompts)));
}

}  // namespace
}  // namespace qv

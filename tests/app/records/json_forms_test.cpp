#include "app/records/json_forms.h"

#include <gtest/gtest.h>

#include "base/time_text.h"

namespace qv {
namespace {

UtcTime at(const char* text) {
    auto t = parse_rfc3339(text);
    EXPECT_TRUE(t) << text;
    return t.value_or(UtcTime{});
}

Prompt sample_prompt() {
    Prompt p;
    p.id = "0b7c5e1e-4f6a-4d0e-9a51-3c2d1f0e9b8a";
    p.title = "Grüße 日本";
    p.content =
        "a\tb\x01"
        "c \"q\" \\ /";
    p.tags = {};
    p.usage_count = 7;
    p.created_at = at("2025-01-02T03:04:05.1234567Z");
    p.updated_at = at("2025-01-02T03:04:05+00:00");
    return p;
}

TEST(JsonForms, PromptWritesEveryFieldInOrder) {
    EXPECT_EQ(to_compact_json(to_json(sample_prompt())),
              R"({"id":"0b7c5e1e-4f6a-4d0e-9a51-3c2d1f0e9b8a","title":"Grüße 日本",)"
              R"("content":"a\tb\u0001c \"q\" \\ /","category":null,"tags":[],"favorite":false,)"
              R"("usage_count":7,"created_at":"2025-01-02T03:04:05.123456700Z",)"
              R"("updated_at":"2025-01-02T03:04:05Z"})");
}

TEST(JsonForms, VersionHotkeyAndUpdateInfo) {
    PromptVersion v{-2, "p1", 3, "T", "C", "Work", {"b", "a"}, at("2024-05-01T10:00:00+02:00")};
    EXPECT_EQ(to_compact_json(to_json(v)),
              R"({"id":-2,"prompt_id":"p1","version_number":3,"title":"T","content":"C",)"
              R"("category":"Work","tags":["b","a"],"created_at":"2024-05-01T08:00:00Z"})");

    EXPECT_EQ(to_compact_json(to_json(kDefaultHotkey)),
              R"({"ctrl":true,"shift":true,"alt":false,"vk":32})");
    EXPECT_EQ(
        to_compact_json(to_json(std::optional<HotkeySpec>{HotkeySpec{false, false, true, 65}})),
        R"({"ctrl":false,"shift":false,"alt":true,"vk":65})");
    EXPECT_EQ(to_compact_json(to_json(std::optional<HotkeySpec>{})), "null");

    EXPECT_EQ(to_compact_json(to_json(UpdateInfo{"0.6.0", std::nullopt, std::nullopt})),
              R"({"version":"0.6.0","body":null,"date":null})");
    EXPECT_EQ(to_compact_json(to_json(std::optional<UpdateInfo>{UpdateInfo{"1", "notes", "d"}})),
              R"({"version":"1","body":"notes","date":"d"})");
    EXPECT_EQ(to_compact_json(to_json(std::optional<UpdateInfo>{})), "null");
}

TEST(JsonForms, ListsKeepTheirOrder) {
    EXPECT_EQ(to_compact_json(to_json(std::vector<Prompt>{})), "[]");
    EXPECT_EQ(to_compact_json(to_json(std::vector<PromptVersion>{})), "[]");
    EXPECT_EQ(to_compact_json(to_json(std::vector<std::string>{"z", "a", ""})), R"(["z","a",""])");
    Prompt second = sample_prompt();
    second.id = "second";
    const Json list = to_json(std::vector<Prompt>{sample_prompt(), second});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]["id"], "second");
}

TEST(JsonForms, ExportIsIndentedWithoutFinalLineBreak) {
    Prompt tagged = sample_prompt();
    tagged.title = "T";
    tagged.content = "C";
    tagged.category = "Work";
    tagged.tags = {"a", "b"};
    tagged.favorite = true;
    Prompt untagged = tagged;
    untagged.tags = {};
    EXPECT_EQ(to_indented_json(to_json(std::vector<Prompt>{tagged, untagged})),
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
    EXPECT_EQ(to_indented_json(to_json(std::vector<Prompt>{})), "[]");
}

}  // namespace
}  // namespace qv

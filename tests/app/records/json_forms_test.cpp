/*
 * Compares the compact JSON text of versions, hotkeys, update notices and lists with exact
 * literals. Because whole texts are compared, the order of the keys is tested along with the
 * values. Renaming or moving a field in to_json shows up here at once.
 */
#include "app/records/json_forms.h"

#include <gtest/gtest.h>

#include "app/records/time_at.h"
#include "base/time_text.h"

namespace qv {
namespace {

using qv::testing::at;

TEST(JsonForms, VersionHotkeyAndUpdateInfo) {
    // The negative id and the unsorted tags must pass through unchanged. The time is turned to
    // UTC, so 10:00 at +02:00 is written as 08:00 with a Z.
    PromptVersion v{-2, "p1", 3, "T", "C", "Work", {"b", "a"}, at("2024-05-01T10:00:00+02:00")};
    EXPECT_EQ(to_compact_json(to_json(v)),
              R"({"id":-2,"prompt_id":"p1","version_number":3,"title":"T","content":"C",)"
              R"("category":"Work","tags":["b","a"],"created_at":"2024-05-01T08:00:00Z"})");

    EXPECT_EQ(to_compact_json(to_json(kDefaultHotkey)),
              R"({"ctrl":true,"shift":true,"alt":false,"vk":32})");
    EXPECT_EQ(
        to_compact_json(to_json(std::optional<HotkeySpec>{HotkeySpec{false, false, true, 65}})),
        R"({"ctrl":false,"shift":false,"alt":true,"vk":65})");
    // An empty optional becomes null as a whole, not an object with null fields.
    EXPECT_EQ(to_compact_json(to_json(std::optional<HotkeySpec>{})), "null");

    // Absent body and date are written as null; the keys are not left out.
    EXPECT_EQ(to_compact_json(to_json(UpdateInfo{"0.6.0", std::nullopt, std::nullopt})),
              R"({"version":"0.6.0","body":null,"date":null})");
    EXPECT_EQ(to_compact_json(to_json(std::optional<UpdateInfo>{UpdateInfo{"1", "notes", "d"}})),
              R"({"version":"1","body":"notes","date":"d"})");
    EXPECT_EQ(to_compact_json(to_json(std::optional<UpdateInfo>{})), "null");
}

TEST(JsonForms, ListsKeepTheirOrder) {
    EXPECT_EQ(to_compact_json(to_json(std::vector<PromptVersion>{})), "[]");
    // z stays before a and the empty text is kept: nothing is sorted or filtered.
    EXPECT_EQ(to_compact_json(to_json(std::vector<std::string>{"z", "a", ""})), R"(["z","a",""])");
    PromptVersion first{1, "p1", 1, "T", "C", std::nullopt, {}, at("2024-05-01T10:00:00Z")};
    // The copy differs in its id alone, so the id is what tells the two elements apart.
    PromptVersion second = first;
    second.id = 2;
    const Json list = to_json(std::vector<PromptVersion>{first, second});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]["id"], 2);
}

}  // namespace
}  // namespace qv

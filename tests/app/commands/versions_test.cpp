/*
 * Checks the saved history of prompts: how versions are numbered, pruned, listed, deleted and
 * restored. An update that changes a prompt stores its previous state as the next version, so
 * version 1 holds the prompt as created. A restore stores the current state in the same way before
 * the older one takes its place, unless the two are equal. Some tests write rows or triggers by
 * SQL to reach states that the commands do not produce.
 */
#include "app/commands/versions.h"

#include <gtest/gtest.h>

#include "command_fixture.h"

namespace qv::commands::testing {
namespace {

using Lines = std::vector<std::string>;

class VersionsTest : public CommandTest {
  protected:
    // The content is derived from the title, so a test can recognise the created state later: "P"
    // starts out as "P content".
    std::string create(const std::string& title, Json tags = Json::array(),
                       Json category = nullptr) {
        Json request = {{"title", title},
                        {"content", title + " content"},
                        {"tags", tags},
                        {"category", category}};
        return ok("create_prompt", {{"request", request}})["id"];
    }
    // Sends the content alone, so title, category and tags stay as they were.
    void save(const std::string& id, const std::string& content) {
        ok("update_prompt", {{"id", id}, {"request", {{"content", content}}}});
    }
    // Keeps the order of the reply, which is newest first, so front() is the highest number and
    // back() the lowest.
    std::vector<std::int64_t> numbers(const std::string& id) {
        std::vector<std::int64_t> out;
        for (const auto& v : ok("list_prompt_versions", {{"promptId", id}})) {
            out.push_back(v["version_number"]);
        }
        return out;
    }
    // The id of version `number` of prompt `id`.
    std::int64_t version_id(const std::string& id, std::int64_t number) {
        for (const auto& v : ok("list_prompt_versions", {{"promptId", id}})) {
            if (v["version_number"] == number) return v["id"];
        }
        // A fatal assertion cannot be used in a function that returns a value, so this records the
        // failure and goes on with -1, an id that no version has.
        ADD_FAILURE() << "no version " << number;
        return -1;
    }
    Json restore(const std::string& id, std::int64_t version) {
        return ok("restore_prompt_version", {{"promptId", id}, {"versionId", version}});
    }
};

TEST_F(VersionsTest, NumbersRiseAndADeletedNumberIsNeverHandedOutAgain) {
    const std::string id = create("P");
    // Versions 1 to 3 now hold "P content", "one" and "two", while the prompt itself holds
    // "three".
    for (auto content : {"one", "two", "three"}) save(id, content);
    EXPECT_EQ(numbers(id), (std::vector<std::int64_t>{3, 2, 1}));

    EXPECT_EQ(ok("delete_prompt_version", {{"versionId", version_id(id, 3)}}), nullptr);
    save(id, "four");
    // The next number comes from a counter kept with the prompt. Taking the highest remaining
    // number plus one would have given 3 a second time.
    EXPECT_EQ(numbers(id), (std::vector<std::int64_t>{4, 2, 1}));

    Json newest = ok("list_prompt_versions", {{"promptId", id}})[0];
    EXPECT_EQ(newest["prompt_id"], id);
    EXPECT_EQ(newest["content"], "three");
    // An unknown prompt has an empty history, and deleting an unknown version succeeds; neither is
    // an error.
    EXPECT_EQ(ok("list_prompt_versions", {{"promptId", "missing"}}), Json::array());
    EXPECT_EQ(ok("delete_prompt_version", {{"versionId", 987654}}), nullptr);
    EXPECT_EQ(ok("delete_prompt_version", {{"versionId", -1}}), nullptr);
}

TEST_F(VersionsTest, OnlyTheNewestFiftyAreKeptPerPrompt) {
    const std::string other = create("other");
    save(other, "changed");
    const std::string id = create("P");
    // 51 saves create versions 1 to 51, and pruning to 50 removes version 1, leaving 2 to 51.
    for (int i = 1; i <= 51; ++i) save(id, "save " + std::to_string(i));
    auto kept = numbers(id);
    ASSERT_EQ(kept.size(), 50u);
    EXPECT_EQ(kept.front(), 51);
    EXPECT_EQ(kept.back(), 2);
    // The limit is counted per prompt, so saves to one do not push out another's version.
    EXPECT_EQ(numbers(other), std::vector<std::int64_t>{1});
}

TEST_F(VersionsTest, RestoreGivesBackTheVersionAndKeepsUseAndFavourite) {
    const std::string id = create("T1", {"b", "a"}, "Cat1");
    ok("toggle_favorite", {{"id", id}});
    ok("increment_usage_count", {{"id", id}});
    // Stores the "T1" state as version 1. The favourite and usage changes before it made no
    // version, so they must survive the restore from the prompt itself.
    Json before =
        ok("update_prompt",
           {{"id", id}, {"request", {{"title", "T2"}, {"category", "Cat2"}, {"tags", {"c"}}}}});
    const std::int64_t first = version_id(id, 1);
    app.clear_records();

    Json restored = restore(id, first);
    EXPECT_EQ(restored["id"], id);
    EXPECT_EQ(restored["title"], "T1");
    EXPECT_EQ(restored["content"], "T1 content");
    EXPECT_EQ(restored["category"], "Cat1");
    // Created as "b", "a", but the version stores its tags sorted, and the restore returns them in
    // that order.
    EXPECT_EQ(restored["tags"], Json({"a", "b"}));
    EXPECT_EQ(restored["favorite"], true);
    EXPECT_EQ(restored["usage_count"], 1);
    EXPECT_EQ(restored["created_at"], before["created_at"]);
    // The times are compared as strings, which relies on their text sorting in time order.
    EXPECT_GT(restored["updated_at"].get<std::string>(), before["updated_at"].get<std::string>());
    EXPECT_EQ(ok("list_prompts")[0], restored);
    EXPECT_EQ(deliveries(), (std::vector<Delivery>{kToPalette, kToMain}));

    // The replaced state became version 2; the restored version stays.
    Json history = ok("list_prompt_versions", {{"promptId", id}});
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0]["title"], "T2");
    EXPECT_EQ(history[0]["category"], "Cat2");
    EXPECT_EQ(history[0]["tags"], Json({"c"}));

    // Restoring it again changes only the time, and still tells the pages.
    app.clear_records();
    Json again = restore(id, first);
    // The prompt already equals the version, so no further version is saved.
    EXPECT_EQ(numbers(id), (std::vector<std::int64_t>{2, 1}));
    EXPECT_GT(again["updated_at"].get<std::string>(), restored["updated_at"].get<std::string>());
    EXPECT_EQ(deliveries(), (std::vector<Delivery>{kToPalette, kToMain}));
}

TEST_F(VersionsTest, TagsInAnotherOrderAreTheSameState) {
    const std::string id = create("T", {"a", "b"});
    // Inserted by hand because the commands store tags sorted. Had the restore treated the order
    // as a change, a second number would appear beside 7.
    sql("INSERT INTO prompt_versions (prompt_id, version_number, title, content, category, tags, "
        "created_at) SELECT id, 7, title, content, category, '[\"b\",\"a\"]', created_at "
        "FROM prompts;");
    Json restored = restore(id, version_id(id, 7));
    EXPECT_EQ(restored["tags"], Json({"b", "a"}));
    EXPECT_EQ(numbers(id), std::vector<std::int64_t>{7});
}

TEST_F(VersionsTest, RestoreRegistersNamesThatHaveSinceGone) {
    const std::string id = create("T", {"old"}, "Gone");
    // The title change saves version 1 with "old" and "Gone" before both names leave the
    // registries.
    ok("update_prompt", {{"id", id}, {"request", {{"title", "U"}}}});
    ok("update_tag", {{"oldName", "old"}, {"newName", "new"}});
    ok("delete_category", {{"name", "Gone"}});
    EXPECT_EQ(rows("SELECT name FROM tags UNION ALL SELECT name FROM categories"), Lines{"new"});

    Json restored = restore(id, version_id(id, 1));
    EXPECT_EQ(restored["tags"], Json({"old"}));
    // The restore registers "old" again and leaves "new" in place, although the prompt no longer
    // uses it.
    EXPECT_EQ(rows("SELECT name FROM tags ORDER BY name"), (Lines{"new", "old"}));
    EXPECT_EQ(rows("SELECT name FROM categories"), Lines{"Gone"});
    EXPECT_EQ(rows("SELECT tag_name FROM prompt_tags"), Lines{"old"});
}

TEST_F(VersionsTest, AVersionWhoseTagsAreNotAListRestoresWithoutTags) {
    const std::string id = create("T", {"a"});
    // The counter is set along with the row, so the state saved by the restore gets number 2 and
    // not the 1 already in use.
    sql("INSERT INTO prompt_versions (prompt_id, version_number, title, content, category, tags, "
        "created_at) SELECT id, 1, 'V', '', NULL, 'not json', created_at FROM prompts;"
        "UPDATE prompts SET version_seq = 1;");
    // Tags that cannot be read as a list count as none, and the prompt's own tag is removed with
    // the restore.
    EXPECT_EQ(restore(id, version_id(id, 1))["tags"], Json::array());
    EXPECT_TRUE(rows("SELECT * FROM prompt_tags").empty());
}

TEST_F(VersionsTest, RestoringTheOldestOfFiftyPrunesItAndStillSucceeds) {
    const std::string id = create("P");
    for (int i = 1; i <= 50; ++i) save(id, "save " + std::to_string(i));
    ASSERT_EQ(numbers(id).size(), 50u);
    // Saving the current state adds version 51, and pruning then removes version 1, the one being
    // restored. Its contents therefore have to be read before the pruning.
    Json restored = restore(id, version_id(id, 1));
    EXPECT_EQ(restored["content"], "P content");
    auto kept = numbers(id);
    ASSERT_EQ(kept.size(), 50u);
    EXPECT_EQ(kept.front(), 51);
    EXPECT_EQ(kept.back(), 2);
}

TEST_F(VersionsTest, AFailedRestoreChangesNothingAndSendsNothing) {
    const std::string id = create("T");
    save(id, "changed");
    const std::string other = create("other");
    save(other, "x");
    app.clear_records();

    // The version exists but belongs to the other prompt, so the id alone is not enough to restore
    // it.
    EXPECT_EQ(
        err("restore_prompt_version", {{"promptId", id}, {"versionId", version_id(other, 1)}}),
        "Version not found: Query returned no rows");
    EXPECT_EQ(err("restore_prompt_version", {{"promptId", "missing"}, {"versionId", 1}}),
              "Prompt not found: Query returned no rows");

    // The trigger fires when a statement sets the title, even to the value it already has, as it
    // does here.
    sql("CREATE TRIGGER refuse BEFORE UPDATE OF title ON prompts BEGIN SELECT RAISE(ABORT, 'no'); "
        "END;");
    EXPECT_EQ(err("restore_prompt_version", {{"promptId", id}, {"versionId", version_id(id, 1)}}),
              "Database error: no");
    EXPECT_EQ(numbers(id), std::vector<std::int64_t>{1});
    // The content and the counter are both unchanged, so the version saved for the failed restore
    // was undone together with its number.
    EXPECT_EQ(rows(fmt::format("SELECT content, version_seq FROM prompts WHERE id = '{}'", id)),
              Lines{"changed|1"});
    EXPECT_TRUE(deliveries().empty());
}

TEST(SortedTagsTest, SortsByBytesAndLeavesTheArgumentAlone) {
    const std::vector<std::string> tags = {"b", "B", "é", "a", "a"};
    // Upper case comes first ('B' is 0x42, 'a' is 0x61), the UTF-8 bytes of "é" come after the
    // ASCII letters, and duplicates are kept.
    EXPECT_EQ(sorted_tags(tags), (std::vector<std::string>{"B", "a", "a", "b", "é"}));
    EXPECT_EQ(tags[0], "b");
}

}  // namespace
}  // namespace qv::commands::testing

/*
 * Drives the tag and category commands by name with JSON arguments and checks three things after
 * them: the reply or error text, the printed log lines, and the rows left in the database. Prompts
 * are created through their own command first, because creating one also registers its tags and
 * category. The registries and the prompts are then read separately, since a rename or delete has
 * to reach both. Log captures sit in short blocks so that each covers the commands of one step.
 */
#include "app/commands/registries.h"

#include <gtest/gtest.h>

#include "command_fixture.h"

namespace qv::commands::testing {
namespace {

using Lines = std::vector<std::string>;

class RegistriesTest : public CommandTest {
  protected:
    // A category left at nullptr is sent as JSON null. The id in the reply is returned so a test
    // can update the prompt later.
    std::string create(const std::string& title, Json tags, Json category = nullptr) {
        Json request = {{"title", title}, {"content", ""}, {"tags", tags}, {"category", category}};
        return ok("create_prompt", {{"request", request}})["id"];
    }
    // Reads the link table directly, so a test sees what is stored and not what a command reports.
    // The title goes into the SQL text as it stands, so it has to be free of single quotes.
    Lines tags_of(const std::string& title) {
        return rows(
            "SELECT tag_name FROM prompt_tags JOIN prompts ON id = prompt_id WHERE title = '" +
            title + "' ORDER BY tag_name");
    }
};

TEST_F(RegistriesTest, CreateTrimsUnicodeWhiteSpaceAndComparesBytes) {
    {
        db::testing::LogCapture log;
        EXPECT_EQ(ok("create_tag", {{"name", "  Work  "}}), nullptr);
        // The name is logged as it was passed, before trimming: one blank after the colon plus the
        // two in the argument make three.
        EXPECT_EQ(log.lines(), (Lines{"=== create_tag command called with name:   Work   ===",
                                      "=== create_tag command completed ==="}));
    }
    {
        db::testing::LogCapture log;
        EXPECT_EQ(err("create_tag", {{"name", "Work"}}), "Tag already exists");
        // A refused command prints its opening line but no completion line.
        EXPECT_EQ(log.lines(), Lines{"=== create_tag command called with name: Work ==="});
    }
    // U+3000 and U+00A0 count as white space, so this trims to "Work" and collides with the first
    // tag.
    EXPECT_EQ(err("create_tag", {{"name", "\u3000Work\u00a0"}}), "Tag already exists");
    // Names that differ in case are different tags, and blanks inside a name are kept as they are.
    EXPECT_EQ(ok("create_tag", {{"name", "work"}}), nullptr);
    EXPECT_EQ(ok("create_tag", {{"name", "two  words"}}), nullptr);
    // The order is by bytes: 'W' (0x57) comes before 't' (0x74), which comes before 'w' (0x77).
    EXPECT_EQ(ok("get_all_tags"), Json({"Work", "two  words", "work"}));

    EXPECT_EQ(ok("create_category", {{"name", "\u3000Home\u3000"}}), nullptr);
    EXPECT_EQ(err("create_category", {{"name", "Home"}}), "Category already exists");
    EXPECT_EQ(ok("get_all_categories"), Json({"Home"}));
}

TEST_F(RegistriesTest, EmptyNamesAreRefusedWithoutTouchingTheDatabase) {
    state->db->poison();  // any command that took the lock would fail with the lock text
    struct Case {
        std::string command;
        Json args;
        std::string rejection;
    };
    // The blanks vary on purpose: tab, U+3000, U+00A0, newline and U+2028 must each trim away to
    // nothing. A rename is refused when either of its names is empty, so one case empties the new
    // name and the other the old one.
    const std::vector<Case> cases = {
        {"create_category", {{"name", " \t\u3000"}}, "Category name cannot be empty"},
        {"create_tag", {{"name", ""}}, "Tag name cannot be empty"},
        {"delete_category", {{"name", "\u00a0"}}, "Category name cannot be empty"},
        {"delete_tag", {{"name", "\n"}}, "Tag name cannot be empty"},
        {"update_category", {{"oldName", "a"}, {"newName", " "}}, "Category names cannot be empty"},
        {"update_tag", {{"oldName", "\u2028"}, {"newName", "a"}}, "Tag names cannot be empty"},
    };
    for (const auto& c : cases) EXPECT_EQ(err(c.command, c.args), c.rejection) << c.command;

    // A rename to the same trimmed name returns at once, with no lock and no success line.
    db::testing::LogCapture log;
    // The database is still poisoned here, so a null answer shows that the names were compared
    // after trimming and before any lock was taken.
    EXPECT_EQ(ok("update_tag", {{"oldName", "Work"}, {"newName", " Work "}}), nullptr);
    EXPECT_EQ(ok("update_category", {{"oldName", "\u3000Work"}, {"newName", "Work"}}), nullptr);
    EXPECT_EQ(log.lines(), (Lines{"=== update_tag command called: Work ->  Work  ===",
                                  "=== update_category command called: \u3000Work -> Work ==="}));
}

TEST_F(RegistriesTest, TagRenamesReachThePromptsButNotTheirVersions) {
    const std::string id = create("P", {"work", "other"});
    // Changing the title saves the previous state as a version, which gives the check on
    // prompt_versions below a row holding the old tag names.
    ok("update_prompt", {{"id", id}, {"request", {{"title", "P2"}}}});
    // Taken after the update, so that a later difference could come only from the tag commands.
    const std::string before = rows("SELECT updated_at FROM prompts")[0];
    app.clear_records();

    EXPECT_EQ(ok("update_tag", {{"oldName", " work"}, {"newName", "WORK "}}), nullptr);
    EXPECT_EQ(tags_of("P2"), (Lines{"WORK", "other"}));
    EXPECT_EQ(ok("get_all_tags"), Json({"WORK", "other"}));
    // An unregistered tag cannot be renamed, whereas an unregistered category can, as the category
    // test below shows.
    EXPECT_EQ(err("update_tag", {{"oldName", "nope"}, {"newName", "x"}}), "Tag not found");
    // Renaming onto a registered name is refused; the two tags are not merged.
    EXPECT_EQ(err("update_tag", {{"oldName", "WORK"}, {"newName", "other"}}),
              "New tag name already exists");

    EXPECT_EQ(ok("delete_tag", {{"name", " other "}}), nullptr);
    EXPECT_EQ(tags_of("P2"), Lines{"WORK"});
    // The version still lists both old names after the rename and the delete. Its tags are stored
    // sorted, although the prompt was created with "work" first.
    EXPECT_EQ(rows("SELECT tags FROM prompt_versions"), Lines{R"(["other","work"])"});
    EXPECT_EQ(rows("SELECT updated_at FROM prompts"), Lines{before});
    EXPECT_TRUE(deliveries().empty());
}

TEST_F(RegistriesTest, CategoryRenamesAndDeletesReachExactlyEqualPrompts) {
    create("exact", Json::array(), "Work");
    // The prompt keeps the blanks around its category, but the registry gets no separate entry for
    // the padded name.
    create("padded", Json::array(), " Work ");
    create("other", Json::array(), "Home");
    app.clear_records();
    {
        db::testing::LogCapture log;
        EXPECT_EQ(ok("update_category", {{"oldName", "Work"}, {"newName", "Job"}}), nullptr);
        // The count is 1 because " Work " in the padded prompt is not equal to "Work".
        EXPECT_EQ(log.lines(), (Lines{"=== update_category command called: Work -> Job ===",
                                      "Updated 1 prompts with new category name",
                                      "=== update_category command completed ==="}));
    }
    EXPECT_EQ(rows("SELECT title, category FROM prompts ORDER BY title"),
              (Lines{"exact|Job", "other|Home", "padded| Work "}));
    EXPECT_EQ(ok("get_all_categories"), Json({"Home", "Job"}));
    EXPECT_EQ(err("update_category", {{"oldName", "Job"}, {"newName", "Home"}}),
              "New category name already exists");

    // Not registered: the prompts are still renamed, and the registry stays as it was.
    EXPECT_EQ(ok("update_category", {{"oldName", " Work "}, {"newName", "Office"}}), nullptr);
    EXPECT_EQ(rows("SELECT category FROM prompts WHERE title = 'padded'"), Lines{" Work "});
    // Written by SQL so that the prompt holds a category the registry does not know.
    sql("UPDATE prompts SET category = 'Stray' WHERE title = 'padded';");
    EXPECT_EQ(ok("update_category", {{"oldName", "Stray"}, {"newName", "Office"}}), nullptr);
    EXPECT_EQ(rows("SELECT category FROM prompts WHERE title = 'padded'"), Lines{"Office"});
    EXPECT_EQ(ok("get_all_categories"), Json({"Home", "Job"}));

    {
        db::testing::LogCapture log;
        // "Office" was never registered, yet the delete succeeds and clears it from the prompt
        // that uses it, leaving NULL there.
        EXPECT_EQ(ok("delete_category", {{"name", "Office"}}), nullptr);
        EXPECT_EQ(log.lines(), (Lines{"=== delete_category command called with name: Office ===",
                                      "Removed category from 1 prompts",
                                      "=== delete_category command completed ==="}));
    }
    EXPECT_EQ(rows("SELECT title, category FROM prompts ORDER BY title"),
              (Lines{"exact|Job", "other|Home", "padded|NULL"}));
    EXPECT_TRUE(deliveries().empty());
}

TEST_F(RegistriesTest, AFailedCategoryRenameLeavesRegistryAndPromptsAsTheyWere) {
    create("P", Json::array(), "Work");
    // The trigger makes each statement that sets a prompt's category fail with the text 'no'.
    // Registry and prompts have to change together or not at all, so the registry must still list
    // "Work" after both commands.
    sql("CREATE TRIGGER refuse BEFORE UPDATE OF category ON prompts "
        "BEGIN SELECT RAISE(ABORT, 'no'); END;");
    EXPECT_EQ(err("update_category", {{"oldName", "Work"}, {"newName", "Job"}}),
              "Database error: no");
    EXPECT_EQ(err("delete_category", {{"name", "Work"}}), "Database error: no");
    EXPECT_EQ(ok("get_all_categories"), Json({"Work"}));
    EXPECT_EQ(rows("SELECT category FROM prompts"), Lines{"Work"});
}

TEST_F(RegistriesTest, ListsIncludeUnusedNamesAndPromptTagsAreTrimmedOnce) {
    {
        db::testing::LogCapture log;
        EXPECT_EQ(ok("get_all_tags"), Json::array());
        EXPECT_EQ(log.lines(), (Lines{"=== get_all_tags command called ===",
                                      "=== get_all_tags completed with 0 tags ==="}));
    }
    // After trimming, the list is "a", "a" and an empty string; the duplicate and the empty one
    // are dropped, which leaves a single link.
    create("P", {" a", "a", ""});
    EXPECT_EQ(tags_of("P"), Lines{"a"});
    ok("delete_prompt", {{"id", rows("SELECT id FROM prompts")[0]}});
    // Deleting the last prompt that used a tag does not unregister the tag.
    EXPECT_EQ(ok("get_all_tags"), Json({"a"}));
}

}  // namespace
}  // namespace qv::commands::testing

/*
 * Drives the prompt commands end to end: a test calls a command through the fixture, then compares
 * the reply, the rows left in the SQLite library, the events sent to the pages and the printed log
 * lines. Set-up that a command would refuse or tidy up is written with sql(), and triggers that
 * raise an error make a write fail halfway to show that nothing of it stays. Event records add up
 * over a test, so clear_records() has to come between the set-up and the commands whose events are
 * counted. TwoWritersTest instead calls the command functions directly, from two threads with a
 * connection each.
 */
#include "app/commands/prompts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "command_fixture.h"
#include "init_app_log.h"

namespace qv::commands::testing {
namespace {

using Lines = std::vector<std::string>;

// The inherited constructors let a derived fixture choose which windows exist, which decides who
// can be told of a change. In the expected rows, columns are joined by "|" and an SQL NULL reads
// as the word NULL.
class PromptCommandsTest : public CommandTest {
  protected:
    using CommandTest::CommandTest;

    // Returns the command's reply, not the stored row; the two differ in their tags. Without a
    // category the key is left out of the request altogether, while a Json(nullptr) would send an
    // explicit null.
    Json create(std::string title, std::string content, Json tags = Json::array(),
                std::optional<Json> category = std::nullopt) {
        Json request = {{"title", title}, {"content", content}, {"tags", tags}};
        if (category) request["category"] = *category;
        return ok("create_prompt", {{"request", request}});
    }

    // Keeps the order of the reply, so comparing the result also checks how the command sorts; a
    // caller that doesn't care about order sorts it first.
    std::vector<std::string> titles(const Json& prompts) {
        std::vector<std::string> out;
        for (const auto& p : prompts) out.push_back(p["title"].get<std::string>());
        return out;
    }
};

// A program whose palette window doesn't exist, for the commands' handling of a missing page.
class MainWindowOnlyTest : public PromptCommandsTest {
  protected:
    MainWindowOnlyTest() : PromptCommandsTest({"main"}) {}
};

class NoWindowTest : public PromptCommandsTest {
  protected:
    NoWindowTest() : PromptCommandsTest({}) {}
};

// The second init_app must find the three prompts and add nothing. The last selected column is a
// comparison, so its 1 means that both times of a sample are equal.
TEST_F(PromptCommandsTest, InitAppSeedsTheSamplesOnceWithItsLogLines) {
    {
        db::testing::LogCapture log;
        EXPECT_EQ(ok("init_app"), nullptr);
        EXPECT_EQ(log.lines(), init_app_seeding_log());
    }
    EXPECT_EQ(rows("SELECT title, category, favorite, usage_count, created_at = updated_at "
                   "FROM prompts ORDER BY title"),
              (Lines{"Code Reviewer|Programming|0|0|1", "Email Composer|Communication|0|0|1",
                     "Writing Assistant|Writing|0|0|1"}));
    EXPECT_EQ(rows("SELECT name FROM categories ORDER BY name"),
              (Lines{"Communication", "Programming", "Writing"}));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM tags"), Lines{"13"});
    Json listed = ok("list_prompts");
    for (const auto& prompt : listed) {
        if (prompt["title"] == "Writing Assistant") {
            // Tags are listed in alphabetical order, whatever order the sample names them in.
            EXPECT_EQ(prompt["tags"], Json({"assistant", "content", "creative", "writing"}));
        }
    }
    {
        db::testing::LogCapture log;
        EXPECT_EQ(ok("init_app"), nullptr);
        EXPECT_EQ(
            log.lines(),
            init_app_log(3, {"SUCCESS: Database initialized successfully. Found 3 prompts."}));
    }
    EXPECT_EQ(ok("count_prompts"), 3);
    EXPECT_TRUE(deliveries().empty());
}

TEST_F(PromptCommandsTest, AFailedSampleLeavesTheLibraryEmptyForTheNextTry) {
    // Only the insert of 'Code Reviewer' is refused. The checks below for no prompts, categories
    // or tags therefore show that the samples are stored all together or not at all; a partly
    // filled library would no longer count as empty, and the next init_app would not complete it.
    sql("CREATE TRIGGER no_reviewers BEFORE INSERT ON prompts WHEN NEW.title = 'Code Reviewer' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    {
        db::testing::LogCapture log;
        EXPECT_EQ(err("init_app"), "Failed to insert sample prompt 'Code Reviewer': refused");
        EXPECT_EQ(log.lines().back(),
                  "ERROR: Failed to insert sample prompt 'Code Reviewer': refused");
    }
    EXPECT_EQ(rows("SELECT COUNT(*) FROM prompts"), Lines{"0"});
    EXPECT_TRUE(rows("SELECT name FROM categories ORDER BY name").empty());
    EXPECT_TRUE(rows("SELECT name FROM tags").empty());

    sql("DROP TRIGGER no_reviewers;");
    EXPECT_EQ(ok("init_app"), nullptr);
    EXPECT_EQ(ok("count_prompts"), 3);
}

TEST_F(PromptCommandsTest, CreateRepliesWithTheRequestAndRegistersTrimmedNames) {
    // The request has tags out of order, one of them twice, a blank one, and a category with
    // spaces around it. The reply echoes all of that as sent, while the stored links come back as
    // a and b and the category registry gets "Work". The prompt's own row keeps " Work " with its
    // spaces.
    Json prompt = create("T", "C", {"b", "a", "a", " "}, Json(" Work "));
    // The form of a random (version 4) UUID: the third group starts with 4 and the fourth with 8,
    // 9, a or b.
    EXPECT_TRUE(
        std::regex_match(prompt["id"].get<std::string>(),
                         std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                    "[0-9a-f]{12}")));
    EXPECT_EQ(prompt["title"], "T");
    EXPECT_EQ(prompt["content"], "C");
    EXPECT_EQ(prompt["category"], " Work ");
    EXPECT_EQ(prompt["tags"], Json({"b", "a", "a", " "}));
    EXPECT_EQ(prompt["favorite"], false);
    EXPECT_EQ(prompt["usage_count"], 0);
    EXPECT_EQ(prompt["created_at"], prompt["updated_at"]);
    EXPECT_TRUE(prompt["created_at"].get<std::string>().ends_with("Z"));
    EXPECT_EQ(deliveries(), (std::vector<Delivery>{kToPalette, kToMain}));

    EXPECT_EQ(rows("SELECT category FROM prompts"), Lines{" Work "});
    EXPECT_EQ(rows("SELECT name FROM categories ORDER BY name"), Lines{"Work"});
    Json stored = ok("list_prompts")[0];
    EXPECT_EQ(stored["tags"], Json({"a", "b"}));
    // The time in the reply must survive being stored and read back without losing any digits.
    EXPECT_EQ(stored["created_at"], prompt["created_at"]);

    // A category of spaces is stored in the prompt as it is but registers no name; a category left
    // out is stored as NULL.
    create("blank", "", Json::array(), Json("  "));
    create("none", "");
    EXPECT_EQ(rows("SELECT title, category FROM prompts WHERE title <> 'T' ORDER BY title"),
              (Lines{"blank|  ", "none|NULL"}));
    EXPECT_EQ(rows("SELECT name FROM categories ORDER BY name"), Lines{"Work"});
}

TEST_F(PromptCommandsTest, AFailedCreateLeavesNothingAndSendsNothing) {
    // The refusal comes at the tag links, so anything the create has already written for the
    // prompt or its names must be rolled back with them, and no page may hear of a prompt that
    // doesn't exist.
    sql("CREATE TRIGGER no_links BEFORE INSERT ON prompt_tags "
        "BEGIN SELECT RAISE(ABORT, 'no links'); END;");
    EXPECT_EQ(err("create_prompt",
                  {{"request",
                    {{"title", "T"}, {"content", "C"}, {"tags", {"x"}}, {"category", "Cat"}}}}),
              "Database error: no links");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM prompts"), Lines{"0"});
    EXPECT_TRUE(rows("SELECT name FROM categories UNION ALL SELECT name FROM tags").empty());
    EXPECT_TRUE(deliveries().empty());
}

TEST_F(PromptCommandsTest, UpdateMergesTheRequestAndKeepsAVersionOnlyForNewTexts) {
    Json prompt = create("T", "C", {"x"}, Json("Cat"));
    const std::string id = prompt["id"];
    // Drops the events of the create above, so that the pair expected below belongs to the first
    // update alone.
    app.clear_records();

    // Only favorite is sent; the fields left out must keep their values, while updated_at moves
    // on.
    Json favoured = ok("update_prompt", {{"id", id}, {"request", {{"favorite", true}}}});
    EXPECT_EQ(favoured["favorite"], true);
    EXPECT_EQ(favoured["category"], "Cat");
    EXPECT_EQ(favoured["tags"], Json({"x"}));
    EXPECT_EQ(favoured["created_at"], prompt["created_at"]);
    EXPECT_GT(favoured["updated_at"].get<std::string>(), prompt["updated_at"].get<std::string>());
    EXPECT_EQ(deliveries(), (std::vector<Delivery>{kToPalette, kToMain}));

    // Title and content are sent but equal to the stored ones. A version depends on a changed text
    // and not on which fields the request has, so new tags and a new category alone leave the
    // history empty.
    Json retagged =
        ok("update_prompt",
           {{"id", id},
            {"request",
             {{"title", "T"}, {"content", "C"}, {"category", "Other"}, {"tags", {"z", "y"}}}}});
    EXPECT_EQ(retagged["tags"], Json({"z", "y"}));
    EXPECT_TRUE(rows("SELECT * FROM prompt_versions").empty());

    // The version keeps the replaced state with the time that state was saved.
    const std::string saved_at = rows("SELECT updated_at FROM prompts")[0];
    ok("update_prompt", {{"id", id}, {"request", {{"title", "T2"}}}});
    // The version holds category Other and the tags of the second update, because that is the
    // state being replaced. The tags are kept as JSON text in sorted order, although they were
    // sent as z, y.
    EXPECT_EQ(rows("SELECT version_number, title, content, category, tags, created_at FROM "
                   "prompt_versions"),
              Lines{"1|T|C|Other|[\"y\",\"z\"]|" + saved_at});
    // The favourite set by the first update has survived two updates that didn't mention it.
    EXPECT_EQ(rows("SELECT title, content, category, favorite FROM prompts"),
              Lines{"T2|C|Other|1"});
}

TEST_F(PromptCommandsTest, UpdateCategoryIsKeptClearedOrSetAsSent) {
    const std::string id = create("T", "C", Json::array(), Json("Cat"))["id"];
    struct Case {
        Json request;
        Json reply_category;
        std::string stored;
    };
    // The cases run in order on one prompt, each starting from what the one before left. An empty
    // request keeps the category, a text is stored with its spaces, and both a blank text and an
    // explicit null clear it. A blank is thus treated differently here than by create_prompt,
    // which stores it.
    const std::vector<Case> cases = {
        {Json::object(), "Cat", "Cat"},
        {{{"category", " New "}}, " New ", " New "},
        {{{"category", "   "}}, nullptr, "NULL"},
        {{{"category", "Back"}}, "Back", "Back"},
        {{{"category", nullptr}}, nullptr, "NULL"},
    };
    for (const auto& c : cases) {
        Json updated = ok("update_prompt", {{"id", id}, {"request", c.request}});
        EXPECT_EQ(updated["category"], c.reply_category) << c.request.dump();
        EXPECT_EQ(rows("SELECT category FROM prompts"), Lines{c.stored}) << c.request.dump();
    }
    // Names are registered trimmed, and they stay when the prompt moves on to another category.
    EXPECT_EQ(rows("SELECT name FROM categories ORDER BY name"), (Lines{"Back", "Cat", "New"}));
}

TEST_F(PromptCommandsTest, UpdateRewritesTheTagLinksFromTheCurrentTags) {
    const std::string id = create("T", "C")["id"];
    // A link with spaces in its name has to be written by SQL, since create_prompt registers
    // trimmed names. The tag goes in before the link that refers to it.
    sql("INSERT INTO tags (name) VALUES (' x ');"
        "INSERT INTO prompt_tags (prompt_id, tag_name) SELECT id, ' x ' FROM prompts;");
    // The request has no tags, yet the links are written anew from the current ones, which trims '
    // x ' to 'x'.
    ok("update_prompt", {{"id", id}, {"request", {{"favorite", false}}}});
    EXPECT_EQ(rows("SELECT tag_name FROM prompt_tags"), Lines{"x"});
}

TEST_F(PromptCommandsTest, AFailedUpdateLeavesPromptHistoryAndPagesAlone) {
    const std::string id = create("T", "C", {"a"})["id"];
    app.clear_records();
    EXPECT_EQ(err("update_prompt", {{"id", "missing"}, {"request", {{"title", "x"}}}}),
              "Prompt not found: Query returned no rows");
    EXPECT_EQ(err("toggle_favorite", {{"id", "missing"}}),
              "Prompt not found: Query returned no rows");

    // Refuses only the title 'boom', so the update fails at the prompt's own row. The request also
    // brings a new tag, which lets the checks below show that the links, the version row and the
    // version_seq counter all stay as they were.
    sql("CREATE TRIGGER refuse BEFORE UPDATE ON prompts WHEN NEW.title = 'boom' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_EQ(err("update_prompt", {{"id", id}, {"request", {{"title", "boom"}, {"tags", {"b"}}}}}),
              "Database error: refused");
    EXPECT_EQ(rows("SELECT title, version_seq FROM prompts"), Lines{"T|0"});
    EXPECT_TRUE(rows("SELECT * FROM prompt_versions").empty());
    EXPECT_EQ(rows("SELECT tag_name FROM prompt_tags"), Lines{"a"});
    EXPECT_TRUE(deliveries().empty());
}

TEST_F(PromptCommandsTest, DeleteRemovesVersionsAndLinksButNotRegistryNames) {
    const std::string id = create("T", "C", {"a"}, Json("Cat"))["id"];
    // Changes the content so that there is a version row for the delete to remove; without it the
    // zero count of versions would prove nothing.
    ok("update_prompt", {{"id", id}, {"request", {{"content", "C2"}}}});
    app.clear_records();
    {
        db::testing::LogCapture log;
        EXPECT_EQ(ok("delete_prompt", {{"id", id}}), nullptr);
        EXPECT_EQ(log.lines(),
                  (Lines{"🔄 Sending prompts-data-changed event to palette after delete",
                         "✅ Successfully emitted prompts-data-changed event to palette"}));
    }
    // A delete is announced to the palette alone, unlike create and update, which tell the main
    // page too.
    EXPECT_EQ(deliveries(), std::vector<Delivery>{kToPalette});
    EXPECT_EQ(rows("SELECT (SELECT COUNT(*) FROM prompts), (SELECT COUNT(*) FROM prompt_versions),"
                   " (SELECT COUNT(*) FROM prompt_tags)"),
              Lines{"0|0|0"});
    EXPECT_EQ(rows("SELECT name FROM tags UNION ALL SELECT name FROM categories"),
              (Lines{"a", "Cat"}));

    // An id that no prompt has is no error, and the palette is still told.
    EXPECT_EQ(ok("delete_prompt", {{"id", "missing"}}), nullptr);
    // The records were not cleared in between, so this is one event for each of the two deletes.
    EXPECT_EQ(deliveries().size(), 2u);
}

TEST_F(PromptCommandsTest, ToggleFavoriteFlipsAndMovesThePromptToTheHead) {
    const std::string first = create("first", "")["id"];
    // Created later, so it heads the list until the toggle gives the first prompt a newer
    // updated_at.
    create("second", "");
    app.clear_records();
    EXPECT_EQ(ok("toggle_favorite", {{"id", first}}), true);
    EXPECT_EQ(titles(ok("list_prompts")), (Lines{"first", "second"}));
    EXPECT_EQ(ok("toggle_favorite", {{"id", first}}), false);
    EXPECT_EQ(ok("list_prompts")[0]["favorite"], false);
    EXPECT_EQ(deliveries(), (std::vector<Delivery>{kToPalette, kToPalette}));
}

TEST_F(PromptCommandsTest, UsageCountsQuietlyAndMovesThePromptToTheHead) {
    const std::string first = create("first", "")["id"];
    create("second", "");
    app.clear_records();
    // Started after the creates, so the only lines it may hold are those of list_prompts; counting
    // a use prints nothing and tells no page, not even for an unknown id.
    db::testing::LogCapture log;
    EXPECT_EQ(ok("increment_usage_count", {{"id", first}}), nullptr);
    EXPECT_EQ(ok("increment_usage_count", {{"id", "missing"}}), nullptr);
    Json listed = ok("list_prompts");
    EXPECT_EQ(titles(listed), (Lines{"first", "second"}));
    EXPECT_EQ(listed[0]["usage_count"], 1);
    EXPECT_TRUE(deliveries().empty());
    EXPECT_EQ(log.lines(), (Lines{"=== list_prompts command called ===",
                                  "=== list_prompts completed with 2 prompts ==="}));
}

TEST_F(PromptCommandsTest, SearchMatchesTitleAndContentLiterally) {
    create("Discount 50%", "");
    create("Fifty", "50 percent");
    create("a_b", "");
    create("axb", "");
    create("back\\slash", "");
    create("Code", "please review", {"onlytag"});
    struct Case {
        std::string query;
        Lines titles;
    };
    const std::vector<Case> cases = {
        {"50%", {"Discount 50%"}},
        {"a_b", {"a_b"}},
        {"\\", {"back\\slash"}},
        {"REVIEW", {"Code"}},
        {"onlytag", {}},
        {"", {"Code", "Discount 50%", "Fifty", "a_b", "axb", "back\\slash"}},
    };
    for (const auto& c : cases) {
        auto found = titles(ok("search_prompts", {{"query", c.query}}));
        // The test is about which prompts match, not their order. Sorting is by bytes, so the
        // expected titles have capitals before small letters.
        std::ranges::sort(found);
        EXPECT_EQ(found, c.titles) << c.query;
    }
    // SQLite's default limit for a LIKE pattern is 50,000 bytes. The query alone reaches it, and
    // the wildcards needed to match inside a text take it over, so the search has to pass SQLite's
    // error on.
    EXPECT_EQ(err("search_prompts", {{"query", std::string(50000, 'x')}}),
              "Row error: LIKE or GLOB pattern too complex");
}

TEST_F(PromptCommandsTest, PagesAreCutFromTheNewestFirst) {
    for (auto title : {"one", "two", "three"}) create(title, "");
    EXPECT_EQ(titles(ok("list_prompts_paginated", {{"limit", 2}})), (Lines{"three", "two"}));
    EXPECT_EQ(titles(ok("list_prompts_paginated", {{"limit", 2}, {"offset", 2}})), Lines{"one"});
    // Three prompts are there, so an offset of 3 is the first one past the end: the answer is an
    // empty list and no error.
    EXPECT_EQ(ok("list_prompts_paginated", {{"offset", 3}}), Json::array());
    // The number is 2^64 - 1, the largest unsigned 64-bit value; as a limit it must simply give
    // every prompt.
    EXPECT_EQ(
        titles(ok("list_prompts_paginated", Json::parse(R"({"limit": 18446744073709551615})"))),
        (Lines{"three", "two", "one"}));
    // Offsets beyond the signed range are capped, so they still lie past the end.
    EXPECT_EQ(ok("list_prompts_paginated", Json::parse(R"({"offset": 18446744073709551615})")),
              Json::array());
    // 2^63 is the first value a signed 64-bit integer can't hold. If it wrapped to a negative
    // number, SQLite would take the offset as 0 and return the whole list instead of nothing.
    EXPECT_EQ(ok("list_prompts_paginated", Json::parse(R"({"offset": 9223372036854775808})")),
              Json::array());
}

// The bytes of the library file this process holds resident in its mappings of it.
std::size_t resident_file_bytes(const std::filesystem::path& file) {
    // Linux lists each mapping here as a header line (address range, rights, offset, device,
    // inode, path) followed by lines such as "Rss:   12 kB".
    std::ifstream maps("/proc/self/smaps");
    const std::string name = file.string();
    std::size_t bytes = 0;
    bool in_file = false;
    for (std::string line; std::getline(maps, line);) {
        if (line.empty()) continue;
        // Tells a header from an attribute line. Some attribute names also begin with a hex
        // letter, as "Anonymous:" does, but their colon comes before the first space, while a
        // header's first colon is in the device number, after it. The cast is needed because
        // isxdigit is undefined for negative values.
        if (std::isxdigit(static_cast<unsigned char>(line[0])) &&
            line.find('-') != std::string::npos && line.find(':') > line.find(' ')) {
            // Each header sets this again, so a mapping's attributes are never counted for the one
            // before it. The path must end with the name, which leaves out the -wal and -shm files
            // beside the library.
            in_file = line.size() >= name.size() && line.ends_with(name);
        } else if (in_file && line.starts_with("Rss:")) {
            // The figure is in kB: "Rss:   12 kB" adds 12 * 1024 = 12288 bytes. stoul skips the
            // leading spaces and stops at the unit.
            bytes += std::stoul(line.substr(4)) * 1024;
        }
    }
    return bytes;
}

TEST_F(PromptCommandsTest, ReadingALargeLibraryWholeLeavesNoneOfTheFileResidentInTheProgram) {
    // Nine thousand prompts, each with 1,000 random bytes written as 2,000 hex digits, make
    // 18,000,000 bytes of content before ids, times and page overhead.
    sql(R"(WITH RECURSIVE n(v) AS (SELECT 0 UNION ALL SELECT v + 1 FROM n WHERE v < 8999)
           INSERT INTO prompts (id, title, content, created_at, updated_at)
           SELECT 'p' || v, 't' || v, hex(randomblob(1000)), '2024-01-01T00:00:00+00:00',
                  '2024-01-01T00:00:00+00:00' FROM n;)");
    const auto file = dir / "prompts.db";
    // Makes sure the library is large enough for the test to mean something: the 512 KiB allowed
    // below is at most 1/36 of this size.
    ASSERT_GT(std::filesystem::file_size(file), 18u << 20);
    for (const std::string command : {"list_prompts", "export_prompts_json"}) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(call(command).ok);
        EXPECT_LT(resident_file_bytes(file), 512u << 10);
    }
    // The file is mapped afresh for the reads after it.
    sql("UPDATE prompts SET title = 'renamed', updated_at = '2025-01-01T00:00:00+00:00' "
        "WHERE id = 'p7'");
    Reply list = call("list_prompts");
    ASSERT_TRUE(list.ok);
    // Prompt p7 now has the newest updated_at, so it must come first and with its new title, which
    // shows that the read after the release sees current data.
    EXPECT_TRUE(list.json.starts_with(R"([{"id":"p7","title":"renamed",)"))
        << list.json.substr(0, 80);
    std::size_t listed = 0;
    // Counts prompts by the text each one starts with. Contents are hex digits and titles are
    // plain words, so the marker can't turn up inside a value.
    for (auto at = list.json.find(R"({"id":)"); at != std::string::npos;
         at = list.json.find(R"({"id":)", at + 1)) {
        ++listed;
    }
    EXPECT_EQ(listed, 9000u);
}

TEST_F(PromptCommandsTest, ExportIsTheIndentedDocumentInListOrder) {
    EXPECT_EQ(ok("export_prompts_json"), "[]");
    // p1 has the later updated_at and so comes first. Its created_at of 10:00 at +02:00 must come
    // out as 08:00 UTC, its tags are inserted as b, a but listed as a, b, and the real line break
    // and tab in the contents must become \n and \t while Ünï stays unescaped.
    sql(R"(INSERT INTO prompts (id, title, content, category, favorite, usage_count, created_at,
                                updated_at)
           VALUES ('p1', 'Q"1', 'line
next', NULL, 1, 2, '2024-05-01T10:00:00+02:00', '2024-05-01T08:00:00.123+00:00'),
                  ('p2', 'Ünï', 'tab	here', 'Cat', 0, 0, '2024-01-01T00:00:00+00:00',
                   '2024-01-01T00:00:00+00:00');
           INSERT INTO tags (name) VALUES ('b'), ('a');
           INSERT INTO prompt_tags (prompt_id, tag_name) VALUES ('p1', 'b'), ('p1', 'a');)");
    EXPECT_EQ(ok("export_prompts_json"), R"([
  {
    "id": "p1",
    "title": "Q\"1",
    "content": "line\nnext",
    "category": null,
    "tags": [
      "a",
      "b"
    ],
    "favorite": true,
    "usage_count": 2,
    "created_at": "2024-05-01T08:00:00Z",
    "updated_at": "2024-05-01T08:00:00.123Z"
  },
  {
    "id": "p2",
    "title": "Ünï",
    "content": "tab\there",
    "category": "Cat",
    "tags": [],
    "favorite": false,
    "usage_count": 0,
    "created_at": "2024-01-01T00:00:00Z",
    "updated_at": "2024-01-01T00:00:00Z"
  }
])");
}

// Two more connections on the library, as two qv-call processes would have, run `first` and
// `second` at once while a third holds the write lock for a moment, so both wait for it.
class TwoWritersTest : public PromptCommandsTest {
  protected:
    using Change = std::function<void(AppState&, shell::App&)>;

    // Opens a connection and state of its own, so the writers are kept apart by SQLite's lock on
    // the file and not by a lock inside one AppState. It throws because a gtest ASSERT can't be
    // used in a function that returns a value.
    std::shared_ptr<AppState> other_process() {
        auto db = db::open_database(dir / "prompts.db");
        if (!db) throw std::runtime_error(db.error().text());
        return make_app_state(std::move(*db), InsertOptions{}, kDefaultHotkey);
    }

    void race(const Change& first, const Change& second) {
        auto one = other_process();
        auto two = other_process();
        auto blocker = db::open_database(dir / "prompts.db");
        ASSERT_TRUE(blocker);
        // IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first
        // write. It must be held before the threads start, or one of them could finish without
        // meeting the other.
        ASSERT_TRUE(blocker->execute_batch("BEGIN IMMEDIATE"));
        std::thread a([&] { first(*one, app); });
        std::thread b([&] { second(*two, app); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // EXPECT and not ASSERT: an early return here would destroy threads that are still
        // joinable, which ends the program.
        EXPECT_TRUE(blocker->execute_batch("COMMIT"));
        a.join();
        b.join();
    }
};

TEST_F(TwoWritersTest, ReadMergeWritesWaitForEachOtherAndKeepBothChanges) {
    const std::string id = create("old title", "old content")["id"];
    UpdatePromptRequest title_change, content_change;
    title_change.title = "new title";
    content_change.content = "new content";
    // The returned function refers to the request instead of copying it, so both requests must
    // outlive race(), which joins its threads before it returns.
    auto change = [&](const UpdatePromptRequest& request) {
        return [&](AppState& state, shell::App& app) {
            EXPECT_TRUE(update_prompt(id, request, state, app));
        };
    };
    race(change(title_change), change(content_change));
    // A writer that read the prompt before waiting for the lock would write its old copy of the
    // other field back, and one of the two changes would be lost.
    EXPECT_EQ(rows("SELECT title, content FROM prompts"), Lines{"new title|new content"});
    // Each save kept the state it replaced, the second one on top of the first one's result.
    EXPECT_EQ(rows("SELECT version_number FROM prompt_versions ORDER BY version_number"),
              (Lines{"1", "2"}));

    std::vector<bool> states;
    std::mutex states_mutex;
    auto toggle = [&](AppState& state, shell::App& app) {
        auto toggled = toggle_favorite(id, state, app);
        ASSERT_TRUE(toggled);
        // The function runs on both threads, so the shared vector needs a lock.
        std::lock_guard lock(states_mutex);
        states.push_back(*toggled);
    };
    race(toggle, toggle);
    // Either thread may be first, so only the set of answers is fixed: one toggle goes from false
    // to true and the other from true to false. Had both read false, both would have answered true
    // and the prompt would be left a favourite.
    std::sort(states.begin(), states.end());
    EXPECT_EQ(states, (std::vector<bool>{false, true}));
    EXPECT_EQ(rows("SELECT favorite FROM prompts"), Lines{"0"});
}

TEST_F(PromptCommandsTest, APoisonedLockFailsEveryCommandWithItsText) {
    // From here on each attempt to take the database lock fails, so the commands below must report
    // that text and send no event.
    state->db->poison();
    const std::string text = "Database lock error: poisoned lock: another task failed inside";
    db::testing::LogCapture log;
    EXPECT_EQ(err("init_app"), text);
    EXPECT_EQ(log.lines().back(), "ERROR: " + text);
    for (auto command : {"list_prompts", "count_prompts", "export_prompts_json"}) {
        EXPECT_EQ(err(command), text) << command;
    }
    EXPECT_EQ(err("create_prompt",
                  {{"request", {{"title", "T"}, {"content", "C"}, {"tags", Json::array()}}}}),
              text);
    EXPECT_EQ(err("delete_prompt", {{"id", "x"}}), text);
    EXPECT_TRUE(deliveries().empty());
}

TEST_F(PromptCommandsTest, AFailedDeliveryIsPrintedAndTheOtherPageStillHearsOfIt) {
    app.fail("emit_to", "palette", "page gone");
    db::testing::LogCapture log;
    create("T", "C");
    // The failure is printed and not returned: create() still expects success, and the main page,
    // which is told after the palette, gets its event.
    EXPECT_EQ(log.lines(), Lines{"Failed to emit prompts-data-changed to palette: page gone"});
    EXPECT_EQ(deliveries(), std::vector<Delivery>{kToMain});

    ok("toggle_favorite", {{"id", ok("list_prompts")[0]["id"]}});
    // toggle_favorite words the failure differently from create. Only the last line is compared
    // because the list_prompts call that looks up the id prints lines too.
    EXPECT_EQ(log.lines().back(),
              "❌ Failed to emit prompts-data-changed event to palette: page gone");
}

TEST_F(MainWindowOnlyTest, OnlyTheMainPageIsToldAndThePaletteIsMissedAloud) {
    db::testing::LogCapture log;
    const std::string id = create("T", "C")["id"];
    ok("update_prompt", {{"id", id}, {"request", {{"title", "U"}}}});
    EXPECT_EQ(deliveries(), (std::vector<Delivery>{kToMain, kToMain}));
    // Create and update pass over a missing palette in silence; the toggle below prints a warning.
    EXPECT_TRUE(log.lines().empty());

    EXPECT_EQ(ok("toggle_favorite", {{"id", id}}), true);
    EXPECT_EQ(log.lines(),
              Lines{"⚠️ Palette window not found, cannot emit prompts-data-changed event"});
    // Still the two events of create and update: a toggle is meant for the palette alone, so the
    // main page isn't told in its place.
    EXPECT_EQ(deliveries().size(), 2u);
}

TEST_F(NoWindowTest, NothingIsSentOrPrinted) {
    db::testing::LogCapture log;
    create("T", "C");
    EXPECT_TRUE(deliveries().empty());
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace qv::commands::testing

// qv-call driven as a terminal user would: input lines in, log, event and reply lines out.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/commands/init_app_log.h"
#include "qv_call_support.h"

namespace qv::tools::testing {
namespace {

using Lines = std::vector<std::string>;

// Creates a prompt through qv-call with no window open: its id, or "" when the reply is not the
// only line.
std::string created_prompt_id(const QvCall& qv) {
    // With "none" no event line can precede the reply, so a created prompt leaves exactly one
    // output line.
    Outcome created = qv.run(
        R"({"cmd": "create_prompt", "args": {"request": {"title": "T", "content": "C", "tags": []}}})",
        "none");
    // The prefix "@reply ok " is 10 characters long, so substr(10) is the JSON value alone. A
    // rejected create also gives "", which callers turn into a failed assertion.
    if (created.out.size() != 1u || !created.out[0].starts_with("@reply ok ")) return "";
    return Json::parse(created.out[0].substr(10))["id"];
}

// One process takes all eleven lines, so each reply also depends on what the lines before it did
// to the library.
TEST(QvCallTest, AnswersEachLineInOrderWithLogLinesEventsAndOneReply) {
    QvCall qv;
    Outcome run = qv.run(R"({"cmd": "init_app"}
{"cmd": "count_prompts"}
{"cmd": "create_prompt", "args": {"request": {"title": "T", "content": "C", "tags": ["b", "a"]}}}
{"cmd": "Count_Prompts"}
not json
[1]
{"args": {}}
{"cmd": "delete_prompt", "args": {}}
{"cmd": "count_prompts", "args": null}
{"cmd": "check_for_updates"}
{"cmd": "export_prompts_json"}
)");
    // Rejected calls do not change the exit status: five of these lines get an error reply and the
    // run still ends with 0.
    ASSERT_EQ(run.status, 0) << run.err;
    // Eleven replies, eleven log lines from init_app, two events from create_prompt and one log
    // line from check_for_updates make 25. The fixed indexes below rely on this, hence the ASSERT.
    ASSERT_EQ(run.out.size(), 25u);
    EXPECT_EQ(Lines(run.out.begin(), run.out.begin() + 11),
              commands::testing::init_app_seeding_log());
    EXPECT_EQ(run.out[11], "@reply ok null");
    // The library starts empty, so these three prompts are the ones init_app seeded.
    EXPECT_EQ(run.out[12], "@reply ok 3");
    // No window list was passed, and then both palette and main are told, palette first and both
    // before the reply.
    EXPECT_EQ(run.out[13], "@event palette prompts-data-changed null");
    EXPECT_EQ(run.out[14], "@event main prompts-data-changed null");
    // The id differs from run to run, so only the start of the reply is compared as text and the
    // rest is parsed.
    ASSERT_TRUE(run.out[15].starts_with("@reply ok {\"id\":\""));
    Json created = Json::parse(run.out[15].substr(10));
    // The prompt keeps its tags in the order given, not sorted.
    EXPECT_EQ(created["tags"], Json({"b", "a"}));
    // Command names are matched with their case: the same name in lower case was answered two
    // calls earlier.
    EXPECT_EQ(run.out[16], "@reply err \"Command Count_Prompts not found\"");
    EXPECT_TRUE(run.out[17].starts_with("@reply err \"line is not JSON: ")) << run.out[17];
    // "[1]" is valid JSON, so it passes the parser and is turned down one step later, for not
    // being an object.
    EXPECT_EQ(run.out[18], "@reply err \"line is not a JSON object\"");
    EXPECT_EQ(run.out[19], "@reply err \"line has no \\\"cmd\\\" member\"");
    EXPECT_EQ(run.out[20],
              "@reply err \"invalid args `id` for command `delete_prompt`: command delete_prompt "
              "missing required key id\"");
    // Null args are accepted for a command that needs none. The count is the 3 seeded prompts plus
    // the 1 created, so the rejected lines in between changed nothing.
    EXPECT_EQ(run.out[21], "@reply ok 4");
    // The runner's shell has no updater settings.
    EXPECT_EQ(run.out[22], "Updater not configured: Updater does not have any endpoints set.");
    EXPECT_EQ(run.out[23], "@reply ok null");
    // The export document travels as one JSON string on one line.
    ASSERT_TRUE(run.out[24].starts_with("@reply ok \"[\\n  {\\n    \\\"id\\\": ")) << run.out[24];
    // The inner parse undoes the quoting of the reply and yields the document's text; the outer
    // one reads that text as an array, which holds all 4 prompts.
    EXPECT_EQ(Json::parse(Json::parse(run.out[24].substr(10)).get<std::string>()).size(), 4u);
}

TEST(QvCallTest, EventsGoOnlyToTheListedWindowsBetweenTheNotificationLines) {
    QvCall qv;
    const std::string id = created_prompt_id(qv);
    ASSERT_FALSE(id.empty());

    // With no window open, toggle_favorite logs that the palette is missing, writes no event line
    // and still succeeds.
    Outcome quiet =
        qv.run(R"({"cmd": "toggle_favorite", "args": {"id": ")" + id + R"("}})", "none");
    EXPECT_EQ(quiet.out,
              (Lines{"⚠️ Palette window not found, cannot emit prompts-data-changed event",
                     "@reply ok true"}));

    // The event line must fall between the two log lines, which shows that it is written at the
    // moment of sending and not gathered up for the end of the call.
    Outcome palette =
        qv.run(R"({"cmd": "delete_prompt", "args": {"id": ")" + id + R"("}})", "palette");
    EXPECT_EQ(palette.out, (Lines{"🔄 Sending prompts-data-changed event to palette after delete",
                                  "@event palette prompts-data-changed null",
                                  "✅ Successfully emitted prompts-data-changed event to palette",
                                  "@reply ok null"}));

    // Creating a prompt without a palette logs nothing about it, unlike toggle_favorite above: the
    // output is just main's event and the reply.
    Outcome main_only = qv.run(
        R"({"cmd": "create_prompt", "args": {"request": {"title": "T", "content": "C", "tags": []}}})",
        "main");
    ASSERT_EQ(main_only.out.size(), 2u);
    EXPECT_EQ(main_only.out[0], "@event main prompts-data-changed null");
}

TEST(QvCallTest, DrivesTheHistoryAndTheRegistries) {
    QvCall qv;
    // The tag "work" and the category "Home" are set here because the registry calls further down
    // rename both and expect this prompt to follow.
    Outcome created = qv.run(
        R"({"cmd": "create_prompt", "args": {"request": {"title": "T", "content": "C", "tags": ["work"], "category": "Home"}}})",
        "none");
    const std::string id = Json::parse(created.out.at(0).substr(10))["id"];
    // A call line naming the prompt under both keys the history commands use.
    auto line = [&](const std::string& command, Json args = Json::object()) {
        // args is a copy, so adding the keys leaves the caller's object alone. dump() without an
        // indent writes no line breaks, so each call stays on one input line.
        args["promptId"] = id;
        args["id"] = id;
        return Json{{"cmd", command}, {"args", args}}.dump() + "\n";
    };

    // The update stores the old state, title T, as version 1. Restoring version 1 first stores the
    // current state, title T2, as version 2, so a restore can itself be undone. Deleting version 2
    // then leaves version 1 alone. The ids 1 and 2 can be written out because the library is new.
    Outcome history = qv.run(
        line("update_prompt", {{"request", {{"title", "T2"}}}}) + line("list_prompt_versions") +
            line("restore_prompt_version", {{"versionId", 1}}) + line("list_prompt_versions") +
            line("delete_prompt_version", {{"versionId", 2}}) + line("list_prompt_versions"),
        "main");
    // replies() drops the event lines, so answers[i] belongs to the i-th call whatever was sent in
    // between.
    auto answers = replies(history);
    ASSERT_EQ(answers.size(), 6u) << history.err;
    EXPECT_EQ(answers[0]["ok"]["title"], "T2");
    EXPECT_EQ(answers[1]["ok"].size(), 1u);
    EXPECT_EQ(answers[1]["ok"][0]["title"], "T");
    EXPECT_EQ(answers[2]["ok"]["title"], "T");
    // The update named only the title, and the category is still there after the update and the
    // restore.
    EXPECT_EQ(answers[2]["ok"]["category"], "Home");
    // The newest version comes first in the list, so index 0 is the state saved by the restore.
    EXPECT_EQ(answers[3]["ok"][0]["version_number"], 2);
    EXPECT_EQ(answers[3]["ok"][0]["title"], "T2");
    EXPECT_EQ(answers[4]["ok"], nullptr);
    EXPECT_EQ(answers[5]["ok"].size(), 1u);
    EXPECT_EQ(answers[5]["ok"][0]["version_number"], 1);
    // The update and the restore told the one window; the others send nothing.
    EXPECT_EQ(std::ranges::count(history.out, "@event main prompts-data-changed null"), 2);

    // A new process on the same library file, so it works on the prompt the earlier runs left
    // behind. " extra " is logged with its spaces but stored without them, which is why the second
    // create_tag is a duplicate.
    Outcome registries = qv.run(R"({"cmd": "create_tag", "args": {"name": " extra "}}
{"cmd": "create_tag", "args": {"name": "extra"}}
{"cmd": "update_tag", "args": {"oldName": "work", "newName": "Job"}}
{"cmd": "get_all_tags"}
{"cmd": "delete_tag", "args": {"name": "extra"}}
{"cmd": "create_category", "args": {"name": "Office"}}
{"cmd": "update_category", "args": {"oldName": "Home", "newName": "House"}}
{"cmd": "delete_category", "args": {"name": "Office"}}
{"cmd": "get_all_categories"}
{"cmd": "list_prompts"}
)");
    // A refused call has its "called" line but no "completed" line. The last entry is compared
    // with itself because the listing holds a generated id; its content is checked after this. No
    // event lines appear although no window list was given, so these commands send none.
    EXPECT_EQ(registries.out, (Lines{
                                  "=== create_tag command called with name:  extra  ===",
                                  "=== create_tag command completed ===",
                                  "@reply ok null",
                                  "=== create_tag command called with name: extra ===",
                                  "@reply err \"Tag already exists\"",
                                  "=== update_tag command called: work -> Job ===",
                                  "=== update_tag command completed ===",
                                  "@reply ok null",
                                  "=== get_all_tags command called ===",
                                  "=== get_all_tags completed with 2 tags ===",
                                  "@reply ok [\"Job\",\"extra\"]",
                                  "=== delete_tag command called with name: extra ===",
                                  "=== delete_tag command completed ===",
                                  "@reply ok null",
                                  "=== create_category command called with name: Office ===",
                                  "=== create_category command completed ===",
                                  "@reply ok null",
                                  "=== update_category command called: Home -> House ===",
                                  "Updated 1 prompts with new category name",
                                  "=== update_category command completed ===",
                                  "@reply ok null",
                                  "=== delete_category command called with name: Office ===",
                                  "Removed category from 0 prompts",
                                  "=== delete_category command completed ===",
                                  "@reply ok null",
                                  "=== get_all_categories command called ===",
                                  "=== get_all_categories completed with 1 categories ===",
                                  "@reply ok [\"House\"]",
                                  "=== list_prompts command called ===",
                                  "=== list_prompts completed with 1 prompts ===",
                                  registries.out.back(),
                              }));
    Json prompt = Json::parse(registries.out.back().substr(10))[0];
    // Renaming a tag or a category also rewrites the prompts that carry it, not just the registry.
    EXPECT_EQ(prompt["tags"], Json({"Job"}));
    EXPECT_EQ(prompt["category"], "House");
}

TEST(QvCallTest, HostileLinesGetAnErrorReplyAndTheNextLineIsStillAnswered) {
    // Brackets this deep could exhaust the stack of a recursive parser. The line is tried both as
    // an argument of a proper call and bare.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string deep_args = R"({"cmd": "count_prompts", "args": {"a": )" + deep + "}}";
    // Depth that the limit still allows, inside a string brackets that do not count.
    const std::string allowed = R"({"cmd": "count_prompts", "args": {"a": )" +
                                std::string(62, '[') + R"("[[[[{{{{\"[[")" + std::string(62, ']') +
                                "}}";
    QvCall qv;
    // 1e400 is beyond the range of a double, whose largest value is about 1.8e308, so both signs
    // must be refused as overflow.
    Outcome run = qv.run(R"({"cmd": "list_prompts_paginated", "args": {"limit": 1e400}})"
                         "\n"
                         R"({"cmd": "count_prompts", "args": {"x": -1e400}})"
                         "\n" +
                         deep_args + "\n" + deep + "\n" + allowed +
                         "\n"
                         R"({"cmd": "count_prompts"})"
                         "\n");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.out.size(), 6u);
    for (int i : {0, 1}) {
        EXPECT_TRUE(run.out[i].starts_with("@reply err \"line is not JSON: ")) << run.out[i];
        EXPECT_NE(run.out[i].find("number overflow"), std::string::npos) << run.out[i];
    }
    // The bare array is not an object either, but the depth error is the one reported, so depth is
    // judged before the shape of the line.
    for (int i : {2, 3}) {
        EXPECT_EQ(run.out[i], "@reply err \"line is nested deeper than 64 levels\"");
    }
    // The two objects and 62 arrays make exactly 64 levels, the most allowed. The brackets in the
    // string add none, not even those after the escaped quote, which does not end the string. The
    // count is 0 because init_app never seeded this library.
    EXPECT_EQ(run.out[4], "@reply ok 0");
    EXPECT_EQ(run.out[5], "@reply ok 0");
}

TEST(QvCallTest, ALineThatSaysTwoThingsRunsNothing) {
    QvCall qv;
    const std::string id = created_prompt_id(qv);
    ASSERT_FALSE(id.empty());
    // Valid on its own and 80 characters long, so the NUL byte appended below sits at column 81,
    // the column named in the expected error.
    const std::string create_other =
        R"({"cmd":"create_prompt","args":{"request":{"title":"X","content":"C","tags":[]}}})";

    // Each line but the last could be read in two ways or holds a number that fits no 64-bit
    // integer: 18446744073709551616 is 2^64. The duplicates occur at the top level, inside args
    // and inside request.
    const Lines lines = {
        // What follows a NUL byte would otherwise be dropped and the call before it run.
        create_other + std::string(1, '\0') + R"({"cmd":"delete_prompt"} garbage)",
        R"({"cmd":"count_prompts","cmd":"delete_prompt","args":{"id":")" + id + R"("}})",
        R"({"cmd":"create_prompt","args":{"request":{"title":"A","content":"C","tags":[],)"
        R"("title":"B"}}})",
        R"({"cmd":"delete_prompt","args":{"id":")" + id + R"(","id":"other"}})",
        R"({"cmd":"delete_prompt_version","args":{"versionId":18446744073709551616}})",
        R"({"cmd":"register_hotkey_with_spec","args":{"spec":{"ctrl":true,"shift":true,)"
        R"("alt":false,"vk":-18446744073709551617}}})",
        R"({"cmd":"count_prompts"})",
    };
    std::string input;
    for (const auto& line : lines) input += line + "\n";
    Outcome run = qv.run(input, "none");
    ASSERT_EQ(run.status, 0) << run.err;
    // The integers come back digit for digit; passing through a double would have turned the final
    // 7 of the second into a 6. The closing count of 1 shows that no create ran and the prompt was
    // not deleted.
    EXPECT_EQ(run.out,
              (Lines{
                  "@reply err \"line is not JSON: parse error at line 1, column 81: NUL byte\"",
                  "@reply err \"line is not a call: duplicate field `cmd`\"",
                  "@reply err \"invalid args `request` for command `create_prompt`: duplicate "
                  "field `title`\"",
                  "@reply err \"invalid args `id` for command `delete_prompt`: duplicate field "
                  "`id`\"",
                  "@reply err \"invalid args `versionId` for command `delete_prompt_version`: "
                  "invalid value: integer `18446744073709551616` in field `versionId`, expected a "
                  "64-bit integer\"",
                  "@reply err \"invalid args `spec` for command `register_hotkey_with_spec`: "
                  "invalid value: integer `-18446744073709551617` in field `vk`, expected a "
                  "64-bit integer\"",
                  "@reply ok 1",
              }));
}

TEST(QvCallTest, ALibraryThatCannotBeOpenedEndsWithStatusOne) {
    QvCall qv;
    // The file has to hold something, since SQLite takes an empty file for a new database.
    std::ofstream(qv.db_path(), std::ios::binary) << std::string(4096, 'x');
    Outcome run = qv.run(R"({"cmd": "count_prompts"})");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("Error: ")) << run.err;
    EXPECT_NE(run.err.find("file is not a database"), std::string::npos) << run.err;
    // The waiting call gets no reply at all; the reason goes to standard error only.
    EXPECT_TRUE(run.out.empty());

    // run() passes --db every time, so run_with() is needed to leave it out. That ends with status
    // 2, distinct from the 1 of a library that fails to open.
    EXPECT_EQ(qv.run_with("--windows main", "").status, 2);
}

}  // namespace
}  // namespace qv::tools::testing

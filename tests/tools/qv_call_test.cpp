// qv-call driven as a terminal user would: input lines in, log, event and reply lines out.
#include <gtest/gtest.h>

#include "qv_call_support.h"

namespace qv::tools::testing {
namespace {

using Lines = std::vector<std::string>;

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
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.out.size(), 24u);
    EXPECT_EQ(Lines(run.out.begin(), run.out.begin() + 13),
              (Lines{
                  "=== init_app command called ===",
                  "Acquiring database lock...",
                  "Database lock acquired successfully",
                  "Checking prompts count...",
                  "Found 0 prompts in database",
                  "Database is empty, adding sample prompts...",
                  "Inserting sample prompt 1/3: Writing Assistant",
                  "Inserting sample prompt 2/3: Code Reviewer",
                  "Inserting sample prompt 3/3: Email Composer",
                  "SUCCESS: Database initialized with 3 sample prompts.",
                  "=== init_app command completed ===",
                  "@reply ok null",
                  "@reply ok 3",
              }));
    EXPECT_EQ(run.out[13], "@event palette prompts-data-changed null");
    EXPECT_EQ(run.out[14], "@event main prompts-data-changed null");
    ASSERT_TRUE(run.out[15].starts_with("@reply ok {\"id\":\""));
    Json created = Json::parse(run.out[15].substr(10));
    EXPECT_EQ(created["tags"], Json({"b", "a"}));
    EXPECT_EQ(run.out[16], "@reply err \"Command Count_Prompts not found\"");
    EXPECT_TRUE(run.out[17].starts_with("@reply err \"line is not JSON: ")) << run.out[17];
    EXPECT_EQ(run.out[18], "@reply err \"line is not a JSON object\"");
    EXPECT_EQ(run.out[19], "@reply err \"line has no \\\"cmd\\\" member\"");
    EXPECT_EQ(run.out[20],
              "@reply err \"invalid args `id` for command `delete_prompt`: command delete_prompt "
              "missing required key id\"");
    EXPECT_EQ(run.out[21], "@reply ok 4");
    EXPECT_EQ(run.out[22], "@reply err \"Command check_for_updates is not available yet\"");
    // The export document travels as one JSON string on one line.
    ASSERT_TRUE(run.out[23].starts_with("@reply ok \"[\\n  {\\n    \\\"id\\\": ")) << run.out[23];
    EXPECT_EQ(Json::parse(Json::parse(run.out[23].substr(10)).get<std::string>()).size(), 4u);
}

TEST(QvCallTest, EventsGoOnlyToTheListedWindowsBetweenTheNotificationLines) {
    QvCall qv;
    Outcome created = qv.run(
        R"({"cmd": "create_prompt", "args": {"request": {"title": "T", "content": "C", "tags": []}}})",
        "none");
    ASSERT_EQ(created.out.size(), 1u);
    const std::string id = Json::parse(created.out[0].substr(10))["id"];

    Outcome quiet = qv.run(R"({"cmd": "toggle_favorite", "args": {"id": ")" + id + R"("}})", "none");
    EXPECT_EQ(quiet.out,
              (Lines{"⚠️ Palette window not found, cannot emit prompts-data-changed event",
                     "@reply ok true"}));

    Outcome palette = qv.run(R"({"cmd": "delete_prompt", "args": {"id": ")" + id + R"("}})", "palette");
    EXPECT_EQ(palette.out,
              (Lines{"🔄 Sending prompts-data-changed event to palette after delete",
                     "@event palette prompts-data-changed null",
                     "✅ Successfully emitted prompts-data-changed event to palette",
                     "@reply ok null"}));

    Outcome main_only = qv.run(
        R"({"cmd": "create_prompt", "args": {"request": {"title": "T", "content": "C", "tags": []}}})",
        "main");
    ASSERT_EQ(main_only.out.size(), 2u);
    EXPECT_EQ(main_only.out[0], "@event main prompts-data-changed null");
}

TEST(QvCallTest, ALibraryThatCannotBeOpenedEndsWithStatusOne) {
    QvCall qv;
    std::ofstream(qv.db_path(), std::ios::binary) << std::string(4096, 'x');
    Outcome run = qv.run(R"({"cmd": "count_prompts"})");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("Error: ")) << run.err;
    EXPECT_NE(run.err.find("file is not a database"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty());

    EXPECT_EQ(qv.run_with("--windows main", "").status, 2);
}

}  // namespace
}  // namespace qv::tools::testing

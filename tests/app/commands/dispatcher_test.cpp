/*
 * Checks dispatch_command from the outside: which names it takes, how it refuses arguments it
 * cannot decode, and that a command it takes gets one reply. Tests that only need a command's
 * result use ok and err, which run io and check for a single reply. The others build the
 * invocation themselves, because they need a bytes body, another app, an unknown name or a look at
 * the replies before io has run. Each test gets a fresh fixture, so its library holds no prompts
 * until init_app is called.
 */
#include "app/commands/dispatcher.h"

#include <gtest/gtest.h>

#include <thread>

#include "command_fixture.h"

namespace qv::commands::testing {
namespace {

class DispatcherTest : public CommandTest {};

// One call and the full rejection text it must produce.
struct DecodeCase {
    std::string command;
    Json args;
    std::string rejection;
};

// Lets a failed expectation print the command and its arguments instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const DecodeCase& c) {
    return out << c.command << " " << c.args.dump();
}

// The texts also fix the order of decoding, since only the first bad key is reported:
// restore_prompt_version with a bad versionId and no promptId complains about promptId, and a bad
// limit hides a bad offset. Keys match by exact case, so ID does not stand in for id, and an array
// body counts as one without the key.
TEST_F(DispatcherTest, RefusesUndecodableArgumentsWithTheirExactText) {
    // Json::parse is used where the written form of a number matters: 10.0 and 2e1 are floating
    // point and refused even though their values are whole. 9223372036854775808 is one above the
    // largest i64, and 70000 is above the u16 limit of 65535.
    const std::vector<DecodeCase> cases = {
        {"delete_prompt", Json::object(),
         "invalid args `id` for command `delete_prompt`: command delete_prompt missing required "
         "key id"},
        {"delete_prompt", Json::array({"x"}),
         "invalid args `id` for command `delete_prompt`: command delete_prompt missing required "
         "key id"},
        {"delete_prompt",
         {{"id", nullptr}},
         "invalid args `id` for command `delete_prompt`: invalid type: null, expected a string"},
        {"delete_prompt",
         {{"id", 7}},
         "invalid args `id` for command `delete_prompt`: invalid type: integer `7`, expected a "
         "string"},
        {"delete_prompt",
         {{"ID", "x"}},
         "invalid args `id` for command `delete_prompt`: command delete_prompt missing required "
         "key id"},
        {"list_prompts_paginated",
         {{"limit", -1}},
         "invalid args `limit` for command `list_prompts_paginated`: invalid value: integer `-1`, "
         "expected u64"},
        {"list_prompts_paginated", Json::parse(R"({"limit": 10.0})"),
         "invalid args `limit` for command `list_prompts_paginated`: invalid type: floating point "
         "`10.0`, expected u64"},
        {"list_prompts_paginated", Json::parse(R"({"limit": 2e1})"),
         "invalid args `limit` for command `list_prompts_paginated`: invalid type: floating point "
         "`20.0`, expected u64"},
        {"list_prompts_paginated",
         {{"limit", "5"}, {"offset", -1}},
         "invalid args `limit` for command `list_prompts_paginated`: invalid type: string \"5\", "
         "expected u64"},
        {"list_prompts_paginated",
         {{"offset", true}},
         "invalid args `offset` for command `list_prompts_paginated`: invalid type: boolean "
         "`true`, expected u64"},
        {"delete_prompt_version",
         {{"versionId", "3"}},
         "invalid args `versionId` for command `delete_prompt_version`: invalid type: string "
         "\"3\", expected i64"},
        {"delete_prompt_version", Json::parse(R"({"versionId": 9223372036854775808})"),
         "invalid args `versionId` for command `delete_prompt_version`: invalid value: integer "
         "`9223372036854775808`, expected i64"},
        {"restore_prompt_version",
         {{"versionId", "x"}},
         "invalid args `promptId` for command `restore_prompt_version`: command "
         "restore_prompt_version missing required key promptId"},
        {"create_prompt",
         {{"request", {{"title", "t"}, {"content", "c"}}}},
         "invalid args `request` for command `create_prompt`: missing field `tags`"},
        {"create_prompt",
         {{"request", nullptr}},
         "invalid args `request` for command `create_prompt`: invalid type: null, expected struct "
         "CreatePromptRequest"},
        {"update_prompt",
         {{"request", 5}},
         "invalid args `id` for command `update_prompt`: command update_prompt missing required "
         "key id"},
        {"update_prompt",
         {{"id", "x"}, {"request", {{"title", 1}}}},
         "invalid args `request` for command `update_prompt`: invalid type: integer `1`, "
         "expected a string"},
        {"insert_and_hide",
         {{"id", 1}, {"text", 2}},
         "invalid args `id` for command `insert_and_hide`: invalid type: integer `1`, expected a "
         "string"},
        {"update_tag",
         {{"newName", 1}},
         "invalid args `oldName` for command `update_tag`: command update_tag missing required "
         "key oldName"},
        {"register_hotkey_with_spec",
         {{"spec", {{"ctrl", true}, {"shift", true}, {"alt", false}, {"vk", 70000}}}},
         "invalid args `spec` for command `register_hotkey_with_spec`: invalid value: integer "
         "`70000`, expected u16"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(err(c.command, c.args), c.rejection) << c;
    }
}

TEST_F(DispatcherTest, ABytesBodyIsRefusedForEveryKeyedKind) {
    // The keys cover a string, an optional count, an i64 and a struct. limit may be left out of a
    // JSON body, yet a bytes body is still refused for it rather than read as no arguments.
    for (auto [command, key] : {std::pair{"delete_prompt", "id"},
                                {"list_prompts_paginated", "limit"},
                                {"delete_prompt_version", "versionId"},
                                {"create_prompt", "request"}}) {
        auto [invocation, replies] =
            shell::fake::make_bytes_invocation(command, std::vector<std::uint8_t>{1, 2});
        // A refused call still counts as handled, so the result is true. The reply is there
        // without running io, because decoding fails before any background work starts.
        ASSERT_TRUE(dispatch_command(app, desktop, invocation, io.get_executor()));
        // Must stop the test on failure, since the next check indexes the first reply.
        ASSERT_EQ(replies->replies().size(), 1u);
        // The arguments are numbered because the command appears twice in the text and the key
        // comes before it.
        EXPECT_EQ(replies->replies()[0].value(),
                  fmt::format("invalid args `{1}` for command `{0}`: command {0} expected a value "
                              "for key {1} but the IPC call used a bytes payload",
                              command, key));
    }
}

TEST_F(DispatcherTest, NamesOutsideTheTableAreLeftToTheBridgeUnanswered) {
    // The lookup is exact: a change of case, a space at either end or an empty name is enough to
    // miss.
    for (std::string name : {"Delete_Prompt", "delete_prompt ", " list_prompts", "nope", ""}) {
        auto [invocation, replies] = shell::fake::make_invocation(name, Json::object());
        // False tells the bridge that the call is still its own to answer, so no reply may have
        // been sent by then.
        EXPECT_FALSE(dispatch_command(app, desktop, invocation, io.get_executor())) << name;
        EXPECT_TRUE(replies->replies().empty()) << name;
        // The responder has to stay in the invocation, or the bridge would have nothing left to
        // answer through.
        EXPECT_NE(invocation.responder, nullptr) << "the invocation was consumed";
    }
}

TEST_F(DispatcherTest, AFailedDecodingChangesNothing) {
    // Fills the library, so there are rows that a faulty call could change; the id lookup below
    // needs at least one.
    ok("init_app");
    // updated_at and version_seq are compared too, so a write that leaves the visible texts equal
    // would still show.
    const auto before = rows(
        "SELECT id, title, content, category, favorite, usage_count, "
        "updated_at, version_seq FROM prompts ORDER BY id");
    const std::string id = rows("SELECT id FROM prompts LIMIT 1")[0];
    // Whatever init_app recorded must not count in the check for empty deliveries at the end.
    app.clear_records();

    // The title is valid and only favorite has the wrong type, so this shows that the whole
    // request is decoded before any part of it is stored.
    err("update_prompt", {{"id", id}, {"request", {{"title", "new"}, {"favorite", "yes"}}}});
    // Here title and content are fine and the number among the tags spoils the request, so no
    // prompt may be added.
    err("create_prompt", {{"request", {{"title", "t"}, {"content", "c"}, {"tags", {1}}}}});
    err("toggle_favorite", {{"id", nullptr}});
    // The id exists, but wrapped in an array it is not a string, so the prompt must survive. The
    // bare array in the next call has no id key at all.
    err("delete_prompt", {{"id", Json::array({id})}});
    err("increment_usage_count", Json::array({id}));

    EXPECT_EQ(rows("SELECT id, title, content, category, favorite, usage_count, updated_at, "
                   "version_seq FROM prompts ORDER BY id"),
              before);
    // An update that got as far as saving the old text would leave a row here.
    EXPECT_TRUE(rows("SELECT * FROM prompt_versions").empty());
    EXPECT_TRUE(deliveries().empty());
}

TEST_F(DispatcherTest, OptionalCountsAndEmptyTextsReachTheHandler) {
    // Must exist before the first call, since the log is what shows which limit and offset the
    // handler received; the replies are empty lists in each case.
    db::testing::LogCapture log;
    EXPECT_EQ(ok("list_prompts_paginated"), Json::array());
    EXPECT_EQ(ok("list_prompts_paginated", {{"limit", nullptr}, {"offset", nullptr}}),
              Json::array());
    // A body that is not an object behaves like one without keys, so both counts take their
    // defaults of 20 and 0.
    EXPECT_EQ(ok("list_prompts_paginated", Json("not an object")), Json::array());
    // 18446744073709551615 is the largest u64. It must reach the handler unchanged, neither
    // refused nor cut to a smaller limit.
    EXPECT_EQ(ok("list_prompts_paginated",
                 Json::parse(R"({"limit": 18446744073709551615, "offset": 3})")),
              Json::array());
    // The four calls log two lines each, and comparing the whole list also catches an extra or
    // misplaced line.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "=== list_prompts_paginated command called with limit: 20, offset: 0 ===",
                  "=== list_prompts_paginated completed with 0 prompts ===",
                  "=== list_prompts_paginated command called with limit: 20, offset: 0 ===",
                  "=== list_prompts_paginated completed with 0 prompts ===",
                  "=== list_prompts_paginated command called with limit: 20, offset: 0 ===",
                  "=== list_prompts_paginated completed with 0 prompts ===",
                  "=== list_prompts_paginated command called with limit: 18446744073709551615, "
                  "offset: 3 ===",
                  "=== list_prompts_paginated completed with 0 prompts ===",
              }));
    // The empty id is a text like any other; members the command does not name are never read.
    EXPECT_EQ(ok("delete_prompt", {{"id", ""}, {"state", 1}, {"appHandle", "x"}}), nullptr);
    EXPECT_EQ(ok("count_prompts", {{"state", nullptr}}), 0);
}

TEST_F(DispatcherTest, AnUnregisteredStateIsTheShellsText) {
    // Unlike the fixture's app, this one never had manage called, so the command finds no state to
    // work on.
    shell::fake::FakeApp bare;
    auto [invocation, replies] = shell::fake::make_invocation("count_prompts", Json::object());
    // The command is known, so it is handled and answered with an error instead of being left to
    // the bridge.
    ASSERT_TRUE(dispatch_command(bare, desktop, invocation, io.get_executor()));
    EXPECT_EQ(replies->replies().at(0).value(),
              shell::unregistered_state_text("state", "count_prompts"));
}

TEST_F(DispatcherTest, BackgroundCommandsReturnAtOnceAndReplyFromTheirTask) {
    // Built by hand because call would run io before the test could see that no reply has been
    // sent yet.
    auto [invocation, replies] = shell::fake::make_invocation("check_for_updates", Json::object());
    ASSERT_TRUE(dispatch_command(app, desktop, invocation, io.get_executor()));
    EXPECT_TRUE(replies->replies().empty());
    // Another call made meanwhile is answered on its own.
    EXPECT_EQ(ok("count_prompts"), 0);
    // An io_context that has run out of work stays stopped, and run would return at once without
    // restart. The count_prompts call above has already run io, so the update check may have
    // started there; its reply still goes to its own responder.
    io.restart();
    io.run();
    // The fake shell has no updater settings: no update, once the command's thread is done.
    auto reply = replies->take_first(std::chrono::seconds(10));
    // The reply comes from another thread, so the test waits up to ten seconds for it instead of
    // looking once.
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->json, "null");
}

TEST_F(DispatcherTest, EveryCommandOfTheTableIsAnsweredExactlyOnce) {
    // The count and the two end names pin the table, so adding or removing a command means
    // changing this number.
    ASSERT_EQ(command_names().size(), 37u);
    EXPECT_EQ(command_names().front(), "init_app");
    EXPECT_EQ(command_names().back(), "quit_app");
    for (std::string_view name : command_names()) {
        if (name == "quit_app") continue;  // ends the process instead; see the window commands
        // Without arguments a command fails at its first keyed parameter or runs with what the
        // shell supplies; either way it gets exactly one reply.
        auto [invocation, replies] =
            shell::fake::make_invocation(std::string(name), Json::object());
        // Stops at the first name the dispatcher does not take, as no reply would follow for it.
        ASSERT_TRUE(dispatch_command(app, desktop, invocation, io.get_executor())) << name;
        // Needed on each round, since the previous run left io stopped.
        io.restart();
        io.run();
        if (name == "check_for_updates" || name == "install_update") {
            // Their own thread replies; wait for it.
            EXPECT_TRUE(replies->take_first(std::chrono::seconds(10))) << name;
            // take_first removed the one reply, so anything still here would be a second answer.
            EXPECT_TRUE(replies->replies().empty()) << name;
        } else {
            EXPECT_EQ(replies->replies().size(), 1u) << name;
        }
    }
}

TEST_F(DispatcherTest, EachWindowCommandReachesItsOwnHandler) {
    // Stands for a window of some other program. It is put in the foreground so that show_palette
    // has a target to remember, which is checked after the loop.
    constexpr shell::NativeWindow kForeign = 0x5000;
    focus.add_window(kForeign);
    focus.set_foreground(kForeign);

    for (std::string name :
         {"show_main_window", "show_palette", "hide_palette", "reload_palette_prompts"}) {
        // A new capture for each command, so the first line belongs to this one and proves which
        // handler ran.
        db::testing::LogCapture log;
        EXPECT_EQ(ok(name), nullptr) << name;
        // Guards the call to front, which must not be made on an empty list.
        ASSERT_FALSE(log.lines().empty()) << name;
        EXPECT_EQ(log.lines().front(), fmt::format("=== {} command called ===", name));
    }
    // show_palette reached the desktop handed to the dispatcher.
    EXPECT_EQ(**state->target_window->lock(), kForeign);

    db::testing::LogCapture log;
    auto [invocation, replies] = shell::fake::make_invocation("quit_app", Json::object());
    // The fake app throws ExitRequested where a real one would end the process, so control must
    // leave through the catch.
    try {
        dispatch_command(app, desktop, invocation, io.get_executor());
        // Reached only if the command came back without asking to exit.
        ADD_FAILURE() << "quit_app returned";
    } catch (const shell::fake::ExitRequested& exit) {
        EXPECT_EQ(exit.code, 0);
    }
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"=== quit_app command called ==="}));
    // The exit has to be the last thing asked of the app; nothing may follow it.
    EXPECT_EQ(app.operations().back().name, "exit");
    // quit_app is the exception to the one-reply rule: the exit comes before any answer.
    EXPECT_TRUE(replies->replies().empty());
}

}  // namespace
}  // namespace qv::commands::testing

/*
 * Checks how calls posted by a page are read and how the texts sent back are written.
 * parse_page_call takes the raw message and the view's token, and gives a command with its
 * arguments, or an error with a short reply for the page and a reason. Faults inside the arguments
 * are named to a page that has the right token; other refusals say no more than "call refused",
 * except for nesting that is too deep. The reply, event and script texts are checked for keeping
 * outside text within string literals.
 */
#include "shell/gtk/page_call.h"

#include <gtest/gtest.h>

#include "base/json_depth.h"
#include "shell/gtk/bridge_script.h"

namespace qv::shell::gtk {
namespace {

// The messages below spell this token out in their text, so changing it means changing them too.
constexpr std::string_view kToken = "0123456789abcdef";

TEST(PageCall, ReadsCommandAndArguments) {
    auto call = parse_page_call(
        R"({"token":"0123456789abcdef","cmd":"delete_prompt","args":{"id":"x"}})", kToken);
    ASSERT_TRUE(call) << call.error().reason;
    EXPECT_EQ(call->command, "delete_prompt");
    EXPECT_EQ(call->args, Json::parse(R"({"id":"x"})"));

    auto bare = parse_page_call(R"({"token":"0123456789abcdef","cmd":"init_app"})", kToken);
    ASSERT_TRUE(bare);
    // Missing arguments read as an empty object, so a command handler can look up fields without
    // first asking whether there are any.
    EXPECT_EQ(bare->args, Json::object());
}

TEST(PageCall, RefusesMessagesWithoutTheViewsToken) {
    // The token has to match whole: one changed character, one extra character, an empty text and
    // a number all fail. The last two messages carry the right token and fail for other reasons, a
    // missing command and 1e400, which is beyond the range of a double.
    for (const char* message : {
             R"({"cmd":"init_app"})",
             R"({"token":"0123456789abcdeX","cmd":"init_app"})",
             R"({"token":"0123456789abcdef0","cmd":"init_app"})",
             R"({"token":"","cmd":"init_app"})",
             R"({"token":12,"cmd":"init_app"})",
             R"(["0123456789abcdef","init_app"])",
             R"(not json)",
             R"({"token":"0123456789abcdef"})",
             R"({"token":"0123456789abcdef","cmd":"init_app","args":{"n":1e400}})",
         }) {
        EXPECT_FALSE(parse_page_call(message, kToken)) << message;
    }
    // A shell without a token accepts nothing.
    EXPECT_FALSE(parse_page_call(R"({"token":"","cmd":"init_app"})", ""));
}

TEST(PageCall, NestingDeeperThanTheLimitIsRefusedBeforeItIsRead) {
    // The call object and its args take two levels; the payload is nested `depth` more.
    const auto emit_nested = [](std::size_t depth, std::string_view open = "[",
                                std::string_view close = "]") {
        std::string payload;
        // `open` and `close` are whole texts, so objects can be nested as well as arrays: depth 2
        // gives [[1]] or {"a":{"a":1}}.
        for (std::size_t i = 0; i < depth; ++i) payload += open;
        payload += "1";
        for (std::size_t i = 0; i < depth; ++i) payload += close;
        return R"({"token":"0123456789abcdef","cmd":"plugin:event|emit","args":{"event":"e",)"
               R"("payload":)" +
               payload + "}}";
    };
    struct Case {
        std::string message;
        bool accepted;
    };
    // With the limit at 64, a payload of 62 levels plus the two around it just fits, and 63 does
    // not. Depth is judged before the message is parsed: the row with an x after its end is no
    // valid JSON and still gets the nesting reply. The 500 brackets in a text are followed by an
    // escaped quote, which must not be taken for the end of that text.
    const Case cases[] = {
        {emit_nested(kMaxJsonDepth - 2), true},
        {emit_nested(kMaxJsonDepth - 1), false},
        {emit_nested(200'000), false},  // deep enough to overflow a recursive copy
        {emit_nested(200'000, R"({"a":)", "}"), false},
        // Brackets inside a text are no nesting.
        {R"({"token":"0123456789abcdef","cmd":"c","args":{"t":")" + std::string(500, '[') +
             R"(\"]"}})",
         true},
        // A wrong token deeper than the limit is refused just the same.
        {emit_nested(100) + "x", false},
    };
    for (const auto& c : cases) {
        auto call = parse_page_call(c.message, kToken);
        // The longest message runs to about 1.2 million characters, so only its start is printed
        // on failure.
        ASSERT_EQ(call.has_value(), c.accepted) << c.message.substr(0, 120);
        if (!call) {
            EXPECT_EQ(call.error().reply, "call is nested deeper than 64 levels");
        }
    }
}

// The reply names the top-level argument, not the inner field: a bad title inside `request` is
// reported as `request`. Where the argument's own name holds the surrogate, U+FFFF is shown in its
// place.
TEST(PageCall, ALoneSurrogateIsRefusedNamingItsArgument) {
    const std::string head = R"({"token":"0123456789abcdef","cmd":)";
    struct Case {
        std::string message;
        std::string reply;  // empty: the call is read
    } cases[] = {
        {head + R"("create_prompt","args":{"tags":[],"request":{"title":"a\ud800b"}}})",
         "invalid args `request` for command `create_prompt`: text holds a lone UTF-16 surrogate"},
        {head + R"("plugin:event|emit","args":{"event":"x","payload":["\udc00"]}})",
         "invalid args `payload` for command `plugin:event|emit`: text holds a lone UTF-16 "
         "surrogate"},
        {head + R"("search_prompts","args":{"\ud800":1}})",
         "invalid args `\xEF\xBF\xBF` for command `search_prompts`: text holds a lone UTF-16 "
         "surrogate"},
        {head + R"("search_prompts","args":{"query":"\ud83d\ude00 \\ud800 \u00e9"}})", ""},
        // Without the view's token the page learns nothing more.
        {R"({"token":"0123456789abcdeX","cmd":"init_app","args":{"a":"\ud800"}})", "call refused"},
    };
    for (const auto& c : cases) {
        auto call = parse_page_call(c.message, kToken);
        if (c.reply.empty()) {
            ASSERT_TRUE(call) << c.message << ": " << call.error().reason;
            EXPECT_EQ(call->args["query"], "\xF0\x9F\x98\x80 \\ud800 \xC3\xA9");
        } else {
            ASSERT_FALSE(call) << c.message;
            EXPECT_EQ(call.error().reply, c.reply) << c.message;
        }
    }
}

// Keeping one of two equal keys silently would leave it to chance which one counts, so
// {"id":"a","id":"b"} deletes neither prompt. The version number is refused for a related reason:
// 18446744073709552000 is above the largest unsigned 64-bit value, 18446744073709551615, and could
// only be kept rounded.
TEST(PageCall, AMessageThatSaysAThingTwiceRunsNothing) {
    const std::string head = R"({"token":"0123456789abcdef","cmd":)";
    struct Case {
        std::string message;
        std::string reply;
    } cases[] = {
        {head + R"("create_prompt","args":{"request":{"title":"a","content":"c","tags":[],)"
                R"("title":"b"}}})",
         "invalid args `request` for command `create_prompt`: duplicate field `title`"},
        {head + R"("delete_prompt","args":{"id":"a","id":"b"}})",
         "invalid args `id` for command `delete_prompt`: duplicate field `id`"},
        {head + R"("delete_prompt_version","args":{"versionId":18446744073709552000}})",
         "invalid args `versionId` for command `delete_prompt_version`: invalid value: integer "
         "`18446744073709552000` in field `versionId`, expected a 64-bit integer"},
        // Outside the arguments the page is told nothing more.
        {head + R"("count_prompts","cmd":"delete_prompt","args":{"id":"a"}})", "call refused"},
        {R"({"token":"0123456789abcdef","token":"0123456789abcdef","cmd":"init_app"})",
         "call refused"},
        {head + R"("init_app","args":{"a":"\u0000"})" + std::string(1, '\0') + "}", "call refused"},
    };
    for (const auto& c : cases) {
        auto call = parse_page_call(c.message, kToken);
        ASSERT_FALSE(call) << c.message;
        EXPECT_EQ(call.error().reply, c.reply) << c.message;
    }
}

TEST(PageCall, ReplyAndEventTexts) {
    // success_reply puts its argument in as it stands, so it must be given finished JSON.
    // failure_reply takes plain text and does the quoting itself.
    EXPECT_EQ(success_reply(R"([1,"a"])"), R"({"ok":true,"value":[1,"a"]})");
    EXPECT_EQ(success_reply("null"), R"({"ok":true,"value":null})");
    EXPECT_EQ(failure_reply("Tag already exists"), R"({"ok":false,"error":"Tag already exists"})");
    // Quotes, line breaks and script-closing text stay inside the JSON string.
    Json payload = "\"</script>\n\u2028";
    // The message is compared after parsing, so the test leaves open how the characters are
    // escaped, only that they come back unchanged.
    Json message = Json::parse(event_message("theme-changed", 7, payload));
    EXPECT_EQ(message,
              Json::parse(R"({"event":"theme-changed","id":7,"payload":"\"</script>\n\u2028"})"));
}

TEST(PageCall, ReadsTheTagOfTheValueThePageHolds) {
    auto call = parse_page_call(
        R"({"token":"0123456789abcdef","cmd":"list_prompts","args":{},"known":"abc"})", kToken);
    ASSERT_TRUE(call);
    // The tag is optional: one that is not a string counts as absent, and the call itself is still
    // accepted.
    EXPECT_EQ(call->known, "abc");
    EXPECT_FALSE(parse_page_call(R"({"token":"0123456789abcdef","cmd":"x","known":7})", kToken)
                     ->known.has_value());
}

TEST(BridgeScript, EmbedsTokenLabelAndOriginAsStringLiterals) {
    // The quote in the label shows that values are escaped when they are put into the script;
    // unescaped, it would end the literal early and break the code after it.
    std::string script = bridge_script("abc123", "ma\"in", "https://site.example");
    EXPECT_NE(script.find(R"(const token = "abc123";)"), std::string::npos);
    EXPECT_NE(script.find(R"(label: "ma\"in",)"), std::string::npos);
    EXPECT_NE(script.find(R"(websiteOrigin: "https://site.example",)"), std::string::npos);
    EXPECT_NE(script.find("window !== window.top"), std::string::npos);
}

}  // namespace
}  // namespace qv::shell::gtk

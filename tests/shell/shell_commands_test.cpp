/*
 * Drives run_shared_shell_command with a window label, a command name and JSON arguments, and
 * checks its three outcomes: no value for a command it does not handle, an error text for bad
 * arguments, and JSON text as the reply. Listen and unlisten change the EventListeners owned by
 * the fixture, while emit is observed through the deliveries the fake app records.
 */
#include "shell/shell_commands.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "shell/fake/fake_app.h"

namespace qv::shell {
namespace {

using fake::Delivery;

class ShellCommandsTest : public ::testing::Test {
  protected:
    // The outer optional tells whether the command is a shared one, the reply inside it whether
    // the command succeeded.
    std::optional<ShellCommandReply> call(std::string_view label, std::string_view command,
                                          Json args = Json::object()) {
        return run_shared_shell_command(shell, label, command, args);
    }
    // Unwraps both layers. A failure is recorded without ending the test, and the empty string
    // returned then makes a later std::stoull throw.
    std::string ok(std::string_view label, std::string_view command, Json args) {
        auto reply = call(label, command, std::move(args));
        EXPECT_TRUE(reply && *reply) << command;
        return reply && *reply ? **reply : "";
    }

    fake::FakeApp app;
    EventListeners listeners;
    // Declared last because its initializer uses app and listeners, and members are initialised in
    // declaration order.
    ShellCommandContext shell{.app = app, .listeners = listeners, .version = "1.4.0"};
};

TEST_F(ShellCommandsTest, ListenersAreKeptPerWindowAndEventUntilUnlistened) {
    const std::string first = ok("main", "plugin:event|listen", {{"event", "changed"}});
    const std::string second = ok("main", "plugin:event|listen", {{"event", "changed"}});
    const std::string other = ok("palette", "plugin:event|listen", {{"event", "changed"}});
    EXPECT_NE(first, second);
    EXPECT_NE(second, other);
    // The reply to listen is the new id as decimal text, which std::stoull can read; ids are
    // listed in the order they were registered.
    EXPECT_EQ(listeners.ids("main", "changed"),
              (std::vector<std::uint64_t>{std::stoull(first), std::stoull(second)}));

    EXPECT_EQ(ok("main", "plugin:event|unlisten",
                 {{"event", "changed"}, {"eventId", std::stoull(first)}}),
              "null");
    EXPECT_EQ(listeners.ids("main", "changed"), (std::vector<std::uint64_t>{std::stoull(second)}));
    EXPECT_EQ(listeners.ids("palette", "changed").size(), 1u);  // another window's, untouched
    EXPECT_TRUE(listeners.ids("main", "other").empty());

    listeners.forget_window("main");
    EXPECT_TRUE(listeners.ids("main", "changed").empty());
    EXPECT_EQ(listeners.ids("palette", "changed").size(), 1u);
}

TEST_F(ShellCommandsTest, EmitGoesToEveryPageWithItsPayloadOrNull) {
    EXPECT_EQ(ok("palette", "plugin:event|emit", {{"event", "picked"}, {"payload", {{"id", 7}}}}),
              "null");
    EXPECT_EQ(ok("main", "plugin:event|emit", {{"event", "bare"}}), "null");
    const Json payload = {{"id", 7}};
    // One emit yields a delivery per window, main before palette, whichever window sent it; a
    // missing payload arrives as JSON null.
    EXPECT_EQ(app.deliveries(), (std::vector<Delivery>{{"main", "picked", payload},
                                                       {"palette", "picked", payload},
                                                       {"main", "bare", nullptr},
                                                       {"palette", "bare", nullptr}}));
}

TEST_F(ShellCommandsTest, VersionAndCommandsThatAreNotShared) {
    EXPECT_EQ(ok("main", "plugin:app|version", Json::object()), "\"1.4.0\"");
    EXPECT_FALSE(call("main", "plugin:window|start_dragging").has_value());
    EXPECT_FALSE(call("main", "list_prompts").has_value());
}

TEST_F(ShellCommandsTest, BadArgumentsAreRefusedWithTheirKey) {
    const struct {
        std::string command;
        Json args;
        std::string key;
    } cases[] = {
        {"plugin:event|listen", Json::object(), "event"},
        {"plugin:event|listen", {{"event", 3}}, "event"},
        {"plugin:event|listen", Json::array({"changed"}), "event"},
        {"plugin:event|unlisten", {{"eventId", 1}}, "event"},
        {"plugin:event|unlisten", {{"event", "changed"}}, "eventId"},
        {"plugin:event|unlisten", {{"event", "changed"}, {"eventId", -1}}, "eventId"},
        {"plugin:event|unlisten", {{"event", "changed"}, {"eventId", "1"}}, "eventId"},
        {"plugin:event|emit", {{"payload", 1}}, "event"},
    };
    for (const auto& c : cases) {
        auto reply = call("main", c.command, c.args);
        ASSERT_TRUE(reply) << c.command;
        // Refused still means handled: the outer optional holds a value and the error sits inside.
        // An eventId of -1 gives "invalid args `eventId` for command `plugin:event|unlisten`".
        EXPECT_EQ(*reply, std::unexpected(
                              fmt::format("invalid args `{}` for command `{}`", c.key, c.command)))
            << c.args.dump();
    }
    // The emit without an event name must stop before it delivers anything.
    EXPECT_TRUE(app.deliveries().empty());
}

}  // namespace
}  // namespace qv::shell

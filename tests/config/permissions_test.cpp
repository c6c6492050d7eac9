/*
 * Checks which "plugin:" commands a page may call, given its window label and whether the page is
 * local or remote. The tests compare three answers for the same key: the check itself, the list of
 * resolved grants, and whether the command is known at all. Known is wider than granted, so a
 * command can exist and still be refused. The last test covers a separate rule, the address forms
 * the opener accepts.
 */
#include "config/permissions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace qv::config {
namespace {

// The refusal quotes the whole key, "plugin:" prefix included, exactly as the page sent it.
std::string refusal(std::string_view command) {
    return "Command " + std::string(command) + " not allowed by ACL";
}

TEST(ShellPermissions, WhatThePagesUseIsAllowedInBothWindows) {
    // The shell holds the check as a std::function.
    std::function<std::expected<void, std::string>(std::string_view, std::string_view)> check =
        check_shell_command;
    for (const char* label : {"main", "palette"}) {
        for (const char* command :
             {"plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit",
              "plugin:app|version", "plugin:window|internal_toggle_maximize", "plugin:window|title",
              "plugin:opener|open_url"}) {
            SCOPED_TRACE(std::string(label) + " " + command);
            EXPECT_TRUE(check(label, command));
        }
    }
}

TEST(ShellPermissions, EverythingNotGrantedIsRefusedWithTheAclText) {
    for (const char* label : {"main", "palette"}) {
        // The last three entries are near misses: an unknown command of a known group, an allowed
        // key with a third part added, and an allowed key in other letter case. They fail if keys
        // are matched by prefix or without regard to case.
        for (const char* command :
             {"plugin:window|set_resizable", "plugin:window|set_min_size", "plugin:window|show",
              "plugin:window|hide", "plugin:window|close", "plugin:window|set_position",
              "plugin:opener|open_path", "plugin:app|set_app_theme",
              "plugin:webview|create_webview_window", "plugin:window|no_such_command",
              "plugin:window|title|x", "plugin:WINDOW|title"}) {
            SCOPED_TRACE(std::string(label) + " " + command);
            auto result = check_shell_command(label, command);
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), refusal(command));
        }
    }
}

TEST(ShellPermissions, PaletteMayDragItsWindowMainMayNot) {
    EXPECT_TRUE(check_shell_command("palette", "plugin:window|start_dragging"));
    auto main = check_shell_command("main", "plugin:window|start_dragging");
    ASSERT_FALSE(main);
    EXPECT_EQ(main.error(), refusal("plugin:window|start_dragging"));
}

TEST(ShellPermissions, OtherWindowsAndRemotePagesGetNoShellCommand) {
    // Walking the granted list means a refusal here comes from the label or the origin, not from
    // the command. "Main" shows that labels are compared with case.
    for (const auto& allowed : allowed_shell_commands()) {
        SCOPED_TRACE(allowed.key);
        EXPECT_FALSE(check_shell_command("settings", allowed.key));
        EXPECT_FALSE(check_shell_command("Main", allowed.key));
        EXPECT_FALSE(check_shell_command_from(PageOrigin::Remote, "main", allowed.key));
        EXPECT_FALSE(check_shell_command_from(PageOrigin::Remote, "palette", allowed.key));
    }
}

TEST(ShellPermissions, ApplicationCommandsAreNotChecked) {
    // These names lack the "plugin:" prefix, so they pass even for a remote page and a label that
    // has no grants.
    for (const char* label : {"main", "palette", "anything"})
        for (const char* command : {"list_prompts", "insert_and_hide", "greet"})
            EXPECT_TRUE(check_shell_command_from(PageOrigin::Remote, label, command));
}

TEST(ShellPermissions, ResolvedGrantIsTheDefaultSetsForBothWindowsPlusTheDragStrip) {
    auto allowed = allowed_shell_commands();
    // A strict comparison lets equal neighbours pass as sorted, so a repeated key shared by both
    // windows would show in the count below, not here.
    EXPECT_TRUE(std::is_sorted(allowed.begin(), allowed.end(),
                               [](const auto& a, const auto& b) { return a.key < b.key; }));
    std::size_t both = 0;
    for (const auto& a : allowed) {
        SCOPED_TRACE(a.key);
        EXPECT_EQ(a.origin, PageOrigin::Local);
        EXPECT_TRUE(is_known_shell_command(a.key));
        // Copied into a vector to compare the order too: "main" comes before "palette".
        std::vector<std::string_view> windows(a.windows.begin(), a.windows.end());
        if (a.key == "plugin:window|start_dragging") {
            EXPECT_EQ(windows, std::vector<std::string_view>{"palette"});
        } else {
            EXPECT_EQ(windows, (std::vector<std::string_view>{"main", "palette"}));
            ++both;
        }
    }
    // The drag command is not counted, so the whole list has 96 entries when that command appears
    // once.
    EXPECT_EQ(both, 95u);  // the default sets of the four granted permission sets
}

// set_resizable and open_path are known here although both windows are refused them above. Both
// halves must match: a real command name under an unknown group is unknown, and so is a key
// without the prefix.
TEST(ShellPermissions, KnownCommandsAreTheGroupsOwn) {
    EXPECT_TRUE(is_known_shell_command("plugin:window|set_resizable"));
    EXPECT_TRUE(is_known_shell_command("plugin:opener|open_path"));
    EXPECT_TRUE(is_known_shell_command("plugin:window-state|save_window_state"));
    EXPECT_FALSE(is_known_shell_command("plugin:window|fly"));
    EXPECT_FALSE(is_known_shell_command("plugin:nothing|title"));
    EXPECT_FALSE(is_known_shell_command("list_prompts"));
    EXPECT_FALSE(is_known_shell_command("window|title"));
}

TEST(OpenerScope, OnlyMailTelephoneAndWebAddresses) {
    for (const char* url : {"https://example.org/x?y", "http://localhost:8080", "mailto:a@b.c",
                            "tel:+4912345", "https://", "HTTPS://example.org", "MailTo:a@b.c"})
        EXPECT_TRUE(opener_allows_url(url)) << url;
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "", "https:x",
                            " https://x", "data:text/html,hi"})
        EXPECT_FALSE(opener_allows_url(url)) << url;
}

}  // namespace
}  // namespace qv::config

#include "shell/gtk/link_policy.h"

#include <gtest/gtest.h>

#include "config/permissions.h"

namespace qv::shell::gtk {
namespace {

TEST(LinkPolicy, JudgesNavigations) {
    struct Case {
        const char* uri;
        Navigation navigation;
        NavigationVerdict verdict;
    };
    using V = NavigationVerdict;
    const Navigation user_click{.clicked_link = true, .by_user = true};
    const Navigation script_click{.clicked_link = true, .by_user = false};
    const Navigation scripted{};
    const Case cases[] = {
        {"qv://localhost/index.html", scripted, V::Stay},
        {"qv://localhost/", user_click, V::Stay},
        {"qv://localhost", scripted, V::Stay},
        {"qv://localhost.example/index.html", scripted, V::Refuse},
        {"qv://other/index.html", scripted, V::Refuse},
        {"http://example.com/", user_click, V::OpenWithSystem},
        {"HTTPS://example.com/", user_click, V::OpenWithSystem},
        {"mailto:a@example.com", user_click, V::OpenWithSystem},
        {"tel:+1", user_click, V::OpenWithSystem},
        {"https://example.com/", scripted, V::Refuse},  // a script's navigation is not a click
        // A script's a.click() or window.open(): a click, but not the user's.
        {"http://example.com/", script_click, V::RefuseUnstarted},
        {"mailto:a@example.com", script_click, V::RefuseUnstarted},
        {"file:///etc/passwd", script_click, V::Refuse},
        {"file:///etc/passwd", user_click, V::Refuse},
        {"ftp://example.com/", user_click, V::Refuse},
        {"javascript:alert(1)", user_click, V::Refuse},
        {"data:text/html,x", user_click, V::Refuse},
        {"blob:qv://localhost/0b1c2d3e-aaaa-4bbb-8ccc-123456789abc", user_click, V::Download},
        // The export clicks its own link once the data has come back.
        {"blob:qv://localhost/0b1c2d3e-aaaa-4bbb-8ccc-123456789abc", script_click, V::Download},
        {"blob:qv://localhost/0b1c2d3e-aaaa-4bbb-8ccc-123456789abc", scripted, V::Refuse},
        {"blob:https://example.com/0b1c2d3e", user_click, V::Refuse},
        {"about:blank", user_click, V::Refuse},
        {"httpx://example.com", user_click, V::Refuse},
        {"", user_click, V::Refuse},
        {"http:example.com", user_click,
         V::Refuse},  // outside the opener's scope, whatever the scheme
    };
    for (const auto& c : cases) {
        EXPECT_EQ(judge_navigation(c.uri, c.navigation, config::opener_allows_url), c.verdict)
            << c.uri << " clicked " << c.navigation.clicked_link << " by user "
            << c.navigation.by_user;
    }
    // The table opens an https address for this same click, so the missing scope function alone
    // makes the difference: without one, nothing is handed to the system.
    EXPECT_EQ(judge_navigation("https://example.com/", user_click, nullptr),
              V::Refuse);  // no scope
}

TEST(LinkPolicy, PageAddresses) {
    EXPECT_EQ(page_uri("palette.html"), "qv://localhost/palette.html");
    EXPECT_TRUE(is_page_uri(page_uri("index.html")));
}

}  // namespace
}  // namespace qv::shell::gtk

#include "shell/gtk/link_policy.h"

#include <gtest/gtest.h>

#include "config/permissions.h"

namespace qv::shell::gtk {
namespace {

TEST(LinkPolicy, JudgesNavigations) {
    struct Case {
        const char* uri;
        bool clicked;
        NavigationVerdict verdict;
    };
    using V = NavigationVerdict;
    const Case cases[] = {
        {"qv://localhost/index.html", false, V::Stay},
        {"qv://localhost/", true, V::Stay},
        {"qv://localhost", false, V::Stay},
        {"qv://localhost.example/index.html", false, V::Refuse},
        {"qv://other/index.html", false, V::Refuse},
        {"http://example.com/", true, V::OpenWithSystem},
        {"HTTPS://example.com/", true, V::OpenWithSystem},
        {"mailto:a@example.com", true, V::OpenWithSystem},
        {"tel:+1", true, V::OpenWithSystem},
        {"https://example.com/", false, V::Refuse},  // a script's navigation is not a click
        {"file:///etc/passwd", true, V::Refuse},
        {"ftp://example.com/", true, V::Refuse},
        {"javascript:alert(1)", true, V::Refuse},
        {"data:text/html,x", true, V::Refuse},
        {"blob:qv://localhost/0b1c2d3e-aaaa-4bbb-8ccc-123456789abc", true, V::Download},
        {"blob:qv://localhost/0b1c2d3e-aaaa-4bbb-8ccc-123456789abc", false, V::Refuse},
        {"blob:https://example.com/0b1c2d3e", true, V::Refuse},
        {"about:blank", true, V::Refuse},
        {"httpx://example.com", true, V::Refuse},
        {"", true, V::Refuse},
        {"http:example.com", true, V::Refuse},  // outside the opener's scope, whatever the scheme
    };
    for (const auto& c : cases) {
        EXPECT_EQ(judge_navigation(c.uri, c.clicked, config::opener_allows_url), c.verdict)
            << c.uri;
    }
    EXPECT_EQ(judge_navigation("https://example.com/", true, nullptr), V::Refuse);  // no scope
}

TEST(LinkPolicy, PageAddresses) {
    EXPECT_EQ(page_uri("palette.html"), "qv://localhost/palette.html");
    EXPECT_TRUE(is_page_uri(page_uri("index.html")));
}

}  // namespace
}  // namespace qv::shell::gtk

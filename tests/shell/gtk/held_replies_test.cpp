/*
 * Checks the store that keeps long reply texts until a page fetches them by name. A test holds a
 * text for a page, gets a name back, and takes the text with a page, a name and a time of its own
 * choosing, so nothing waits on a real clock. A take succeeds once, for the right page and name
 * and before the lifetime is over. Forgetting a page or dropping expired texts removes them
 * without a take.
 */
#include "shell/gtk/held_replies.h"

#include <gtest/gtest.h>

#include <set>

#include "base/json.h"

namespace qv::shell::gtk {
namespace {

using Clock = HeldReplies::Clock;

// Pages are told apart by address, so these must be two objects; their values are not looked at.
const int kPage = 1;
const int kOtherPage = 2;

TEST(HeldReplies, GivesTheTextOnceAndOnlyToThePageItIsHeldFor) {
    const Clock::time_point start{};
    struct Case {
        const char* what;
        const void* asker;
        bool rename;            // asks under a name that was never given
        Clock::duration after;  // since the text was held
        bool forgotten;         // the page was replaced first
        bool given;
    };
    const Case cases[] = {
        {"the page that called", &kPage, false, std::chrono::seconds(1), false, true},
        {"just before it expires", &kPage, false, kHeldReplyLifetime - std::chrono::seconds(1),
         false, true},
        {"once it expired", &kPage, false, kHeldReplyLifetime, false, false},
        {"another page", &kOtherPage, false, std::chrono::seconds(1), false, false},
        {"no page", nullptr, false, std::chrono::seconds(1), false, false},
        {"a name never given", &kPage, true, std::chrono::seconds(1), false, false},
        {"after its page was replaced", &kPage, false, std::chrono::seconds(1), true, false},
    };
    for (const Case& c : cases) {
        HeldReplies held;
        const std::string name = held.hold(&kPage, "[1,2,3]", start);
        if (c.forgotten) held.forget(&kPage);
        // The wrong name is zeros of the same length as the real one, so length alone cannot be
        // what refuses it.
        const std::string asked = c.rename ? std::string(name.size(), '0') : name;
        const auto text = held.take(c.asker, asked, start + c.after);
        EXPECT_EQ(text, c.given ? std::optional<std::string>("[1,2,3]") : std::nullopt) << c.what;
        // A text once given is gone; one asked for by another page or by a wrong name is left.
        const bool left =
            (c.asker != &kPage || c.rename) && !c.forgotten && c.after < kHeldReplyLifetime;
        // The rightful page asks at the same moment, which shows whether the first take used the
        // text up: still there in the "another page" row, gone in "the page that called".
        EXPECT_EQ(held.take(&kPage, name, start + c.after).has_value(), left) << c.what;
        EXPECT_FALSE(held.take(&kPage, name, start + c.after)) << c.what;
    }
}

TEST(HeldReplies, NamesAreFreshAndEachPageKeepsItsOwn) {
    const Clock::time_point start{};
    HeldReplies held;
    std::set<std::string> names;
    for (int i = 0; i < 8; ++i) {
        // Odd numbers go to the other page, so 1, 3, 5 and 7 are its four texts.
        const std::string name = held.hold(i % 2 ? &kOtherPage : &kPage, std::to_string(i), start);
        EXPECT_EQ(name.size(), 32u);
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 8u);
    held.forget(&kPage);
    int left = 0;
    for (const std::string& name : names) left += held.take(&kOtherPage, name, start).has_value();
    EXPECT_EQ(left, 4);
}

TEST(HeldReplies, ExpiredTextsAreDroppedWithoutBeingAskedFor) {
    const Clock::time_point start{};
    HeldReplies held;
    const std::string old_name = held.hold(&kPage, "old", start);
    EXPECT_TRUE(held.drop_expired(start + kHeldReplyLifetime - std::chrono::seconds(1)));
    const std::string new_name = held.hold(&kPage, "new", start + std::chrono::seconds(20));
    // The old text is exactly one lifetime old and goes; the new one is 20 seconds younger, and
    // the result says that something is still held.
    EXPECT_TRUE(held.drop_expired(start + kHeldReplyLifetime));
    EXPECT_FALSE(held.take(&kPage, old_name, start + std::chrono::seconds(20)));
    EXPECT_FALSE(held.drop_expired(start + std::chrono::seconds(20) + kHeldReplyLifetime));
    // This time is before the text was held, so age cannot refuse the take: the text has to be
    // gone.
    EXPECT_FALSE(held.take(&kPage, new_name, start));
}

TEST(HeldReplyNotice, IsASuccessReplyNamingTheText) {
    const Json notice = Json::parse(held_reply_notice("0123abcd"));
    EXPECT_EQ(notice, Json::parse(R"({"ok":true,"held":"0123abcd"})"));
}

}  // namespace
}  // namespace qv::shell::gtk

/*
 * Checks typing in two stages: typing_units turns UTF-8 text into the UTF-16 units to type, and
 * type_via_sendinput sends them as key events to the fake keyboard, then waits on the virtual
 * clock. The second is called directly with a context instead of through Inserter, so its own
 * settle and its count of sent events can be seen.
 */
#include "inserter/sendinput.h"

#include <gtest/gtest.h>

#include "inserter/inserter_fixture.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using testing::InserterTest;
using testing::unit;

TEST(TypingUnits, LineBreaksTabsAndControlCharacters) {
    struct Case {
        std::string text;
        std::vector<std::uint16_t> units;
    };
    // "\r\n" is one break, but "\n\r" is two, and "\r\r\n" is a lone "\r" plus a pair, so also
    // two. The text with a NUL needs its length given, since a plain literal would end at "x".
    const std::vector<Case> cases{
        {"a\r\nb", {'a', 0x0d, 'b'}},
        {"a\nb", {'a', 0x0d, 'b'}},
        {"a\rb", {'a', 0x0d, 'b'}},
        {"\n\r", {0x0d, 0x0d}},
        {"\r\r\n", {0x0d, 0x0d}},
        {"a\tb", {'a', 0x09, 'b'}},
        {"\f\x1b\u0085\x7f", {}},
        {std::string("x\0y", 3), {'x', 'y'}},
        {"\u00e9\u20ac", {0xe9, 0x20ac}},
        {"\U0001F600", {0xd83d, 0xde00}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(typing_units(c.text), c.units) << c.text;
}

class TypingTest : public InserterTest {
  protected:
    InserterContext context() { return {clipboard, keys, guard, clock, gate}; }
    PasteGate gate;
};

TEST_F(TypingTest, SendsAPressAndAReleasePerUnitInOneSendThenSettles) {
    const auto typed = type_via_sendinput(context(), "a\U0001F600", options);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->method, InsertMethod::SendInput);
    EXPECT_EQ(typed->elapsed_ms, 15u);
    EXPECT_EQ(keys.sends(), 1);
    EXPECT_EQ(keys.events(), (std::vector{unit('a'), unit('a', true), unit(0xd83d),
                                          unit(0xd83d, true), unit(0xde00), unit(0xde00, true)}));
    EXPECT_EQ(clock.sleeps(), std::vector{15ms});
}

TEST_F(TypingTest, NothingToTypeSendsNothingAndDoesNotSettle) {
    for (const char* text : {"", "\x1b\f"}) {
        ASSERT_TRUE(type_via_sendinput(context(), text, options));
    }
    EXPECT_EQ(keys.sends(), 0);
    EXPECT_TRUE(clock.sleeps().empty());
}

TEST_F(TypingTest, AShortSendFailsWithTheCounts) {
    keys.accept_at_most(0);
    // Three units make six events, a press and a release each.
    const auto typed = type_via_sendinput(context(), "abc", options);
    ASSERT_FALSE(typed);
    EXPECT_EQ(typed.error().error.display(),
              "Failed to send input: Only 0 out of 6 inputs were sent");
    EXPECT_EQ(typed.error().sent, 0u);
    EXPECT_TRUE(clock.sleeps().empty());
}

}  // namespace
}  // namespace qv

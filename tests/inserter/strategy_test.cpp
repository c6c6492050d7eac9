/*
 * Drives Inserter::insert on the fake desktop to check whether and how a text reaches the target.
 * A refused control leaves clipboard and keyboard untouched; otherwise the asked method, the text
 * and the target's paste keys decide between typing and pasting. A failed typing turns into a
 * paste only when no event was sent and the target has a paste key. Results are read from the
 * returned method or error, the kTake calls, the recorded key events and pasted().
 */
#include "inserter/strategy.h"

#include <gtest/gtest.h>

#include "base/diag.h"
#include "inserter/inserter_fixture.h"

namespace qv {
namespace {

using platform::FakeClipboard;
using platform::FocusedControl;
using platform::NoControl;
using testing::InserterTest;
using testing::unit;

TEST(ChooseMethod, AutoTypesOnlyTheEmptyText) {
    EXPECT_EQ(choose_method(InsertMethod::Auto, ""), InsertMethod::SendInput);
    EXPECT_EQ(choose_method(InsertMethod::Auto, "x"), InsertMethod::Clipboard);
    EXPECT_EQ(choose_method(InsertMethod::SendInput, "x"), InsertMethod::SendInput);
    EXPECT_EQ(choose_method(InsertMethod::Clipboard, ""), InsertMethod::Clipboard);
}

TEST_F(InserterTest, APasswordFieldOrOneThatCannotBeToldReceivesNothing) {
    const auto refused = InsertError::password_field();
    const auto untold = InsertError::password_field_unknown();
    struct Case {
        const char* name;
        std::expected<FocusedControl, NoControl> control;
        std::optional<InsertError> error;  // nullopt: inserted
        const char* event;
    };
    const char* detected = "Password field detected, blocking insertion";
    // The class name is matched without regard to case, and the style bit 0x20 counts only for
    // edit classes: 0x50010020 has it, 0x50010000 does not, and a Button with it is accepted. An
    // answer from the platform overrides both, either way. Having no focused control lets the text
    // through, while a program that does not answer blocks it with an error of its own.
    const std::vector<Case> cases{
        {"edit with the password style", FocusedControl{"Edit", 0x50010020, {}}, refused, detected},
        {"rich edit", FocusedControl{"RichEdit20W", 0x20, {}}, refused, detected},
        {"upper case", FocusedControl{"EDIT", 0x20, {}}, refused, detected},
        {"edit without the style", FocusedControl{"Edit", 0x50010000, {}}, std::nullopt, nullptr},
        {"button", FocusedControl{"Button", 0x20, {}}, std::nullopt, nullptr},
        {"platform says password", FocusedControl{"", 0, true}, refused, detected},
        // The platform's own answer decides.
        {"platform says other", FocusedControl{"Edit", 0x20, false}, std::nullopt, nullptr},
        {"no control", std::unexpected(NoControl::kNone), std::nullopt, nullptr},
        {"program did not answer", std::unexpected(NoControl::kUnanswered), untold,
         "Cannot tell whether the focused field is a password field, blocking insertion"},
    };
    clipboard.copy_from_other_program("A");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        guard.set_focused(c.control);
        // Cases that are let through use the same fakes, so a refusal is measured against the
        // counts just before it.
        const int writes = clipboard.calls(FakeClipboard::Call::kTake);
        const int sends = keys.sends();
        diag::CapturingReceiver events;
        const auto outcome = inserter.insert(options, "secret");
        // The clipboard restore can still be running when insert returns. Waiting keeps it out of
        // the next case's counts and lets the check after the loop find "A" again.
        inserter.wait_until_idle();
        if (!c.error) {
            EXPECT_TRUE(outcome);
            continue;
        }
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error(), *c.error);
        EXPECT_EQ(clipboard.calls(FakeClipboard::Call::kTake), writes);
        EXPECT_EQ(keys.sends(), sends);
        EXPECT_TRUE(events.contains(diag::Level::Warn, "inserter::strategy", c.event));
    }
    EXPECT_EQ(clipboard.contents(), "A");
}

TEST_F(InserterTest, AutoTypesAnEmptyTextAsNothingAndPastesAnyOther) {
    const auto empty = inserter.insert(options, "");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->method, InsertMethod::SendInput);
    EXPECT_EQ(keys.sends(), 0);

    const auto text = inserter.insert(options, "x");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->method, InsertMethod::Clipboard);
    EXPECT_EQ(pasted(), std::vector<std::string>{"x"});
}

TEST_F(InserterTest, TypingThatSendsNothingFallsBackToPasting) {
    options.method = InsertMethod::SendInput;
    keys.accept_at_most(0);
    const auto outcome = inserter.insert(options, "hi");
    ASSERT_TRUE(outcome) << outcome.error().display();
    EXPECT_EQ(outcome->method, InsertMethod::Clipboard);
    EXPECT_EQ(pasted(), std::vector<std::string>{"hi"});
}

TEST_F(InserterTest, TypingThatBreaksOffPartWayIsNotPastedAsWell) {
    options.method = InsertMethod::SendInput;
    // "hi" makes four events, so three accepted ones leave "h" typed and "i" pressed; pasting now
    // would give the target "h" twice.
    keys.accept_at_most(3);
    const auto outcome = inserter.insert(options, "hi");
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().display(), "Failed to send input: Only 3 out of 4 inputs were sent");
    EXPECT_EQ(clipboard.calls(FakeClipboard::Call::kTake), 0);
    EXPECT_EQ(keys.events(), (std::vector{unit('h'), unit('h', true), unit('i')}));
}

// A target that binds no paste key is typed into whatever the method, and a typing that sent
// nothing is not made good with paste keys the target would take as typed keys.
TEST_F(InserterTest, ATargetWithoutPasteKeysIsTypedIntoAndNeverPastedInto) {
    options.paste_keys = {.kind = PasteKeys::Kind::NoneBound};
    for (const InsertMethod method :
         {InsertMethod::Auto, InsertMethod::Clipboard, InsertMethod::SendInput}) {
        options.method = method;
        const auto typed = inserter.insert(options, "hi");
        ASSERT_TRUE(typed) << typed.error().display();
        EXPECT_EQ(typed->method, InsertMethod::SendInput);
    }
    // Three insertions of two characters, each a press and a release: 3 * 2 * 2 = 12.
    EXPECT_EQ(keys.events().size(), 12u);

    keys.accept_at_most(0);
    // The method is still SendInput from the loop's last round, so only the paste keys differ from
    // the test that falls back to pasting.
    const auto outcome = inserter.insert(options, "hi");
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().display(), "Failed to send input: Only 0 out of 4 inputs were sent");
    EXPECT_EQ(clipboard.calls(FakeClipboard::Call::kTake), 0);
    EXPECT_TRUE(pasted().empty());
}

TEST_F(InserterTest, TypingThroughInsertNeverSettlesAndTimesTheWhole) {
    options.method = InsertMethod::SendInput;
    const auto outcome = inserter.insert(options, "hi");
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->method, InsertMethod::SendInput);
    // type_via_sendinput called directly with these options sleeps 15 ms, but insert does not.
    // Virtual time moves only by sleeps and advance(), so the elapsed time is 0.
    EXPECT_TRUE(clock.sleeps().empty());
    EXPECT_EQ(outcome->elapsed_ms, 0u);
}

}  // namespace
}  // namespace qv

#include "inserter/clipboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "base/diag.h"
#include "inserter/inserter_fixture.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using platform::ClipboardError;
using platform::FakeClipboard;
using platform::KeyEvent;
using testing::InserterTest;
using testing::vk;
using Call = FakeClipboard::Call;

class ClipboardPasteTest : public InserterTest {
  protected:
    ClipboardPasteTest() { options.method = InsertMethod::Clipboard; }
    std::expected<InsertOutcome, InsertError> paste(std::string_view text) {
        auto outcome = inserter.insert(options, text);
        inserter.wait_until_idle();
        return outcome;
    }
};

TEST(SendCtrlKey, SendsCtrlAndTheLetterOrRefusesOtherKeys) {
    platform::FakeKeyInput keys;
    ASSERT_TRUE(send_ctrl_key(keys, 'v'));
    EXPECT_EQ(keys.events(), (std::vector{vk(0x11), vk('V'), vk('V', true), vk(0x11, true)}));

    const auto refused = send_ctrl_key(keys, 'B');
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "Failed to send input: Unsupported key: B");
    EXPECT_EQ(keys.sends(), 1);

    keys.accept_at_most(2);
    EXPECT_EQ(send_ctrl_key(keys, 'c').error().display(),
              "Failed to send input: Failed to send Ctrl+c: only 2 out of 4 inputs sent");
}

TEST_F(ClipboardPasteTest, PastesTheTextThenPutsTheEarlierTextBack) {
    clipboard.copy_from_other_program("A");
    const auto outcome = paste("B");
    ASSERT_TRUE(outcome) << outcome.error().display();
    EXPECT_EQ(outcome->method, InsertMethod::Clipboard);
    EXPECT_EQ(pasted(), std::vector<std::string>{"B"});
    EXPECT_EQ(clipboard.contents(), "A");
    // Read back at once: no settle wait; the restore waited the restore delay.
    EXPECT_EQ(clock.sleeps(), std::vector{300ms});
}

TEST_F(ClipboardPasteTest, RestoreDelayDefaultsTo30Ms) {
    options.restore_delay_ms.reset();
    clipboard.copy_from_other_program("A");
    ASSERT_TRUE(paste("B"));
    EXPECT_EQ(clock.sleeps(), std::vector{30ms});
}

TEST_F(ClipboardPasteTest, ACopyDuringTheRestoreDelayIsKept) {
    for (const std::string copied : {"C", "B"}) {  // another text, and the pasted text itself
        clipboard.copy_from_other_program("A");
        clock.on_sleep([&](auto d) {
            if (d == 300ms) clipboard.copy_from_other_program(copied);
        });
        diag::CapturingReceiver events;
        ASSERT_TRUE(paste("B"));
        EXPECT_EQ(clipboard.contents(), copied);
        EXPECT_TRUE(events.contains(diag::Level::Debug, "inserter::clipboard",
                                    "Clipboard changed since the paste; leaving it as is"));
    }
}

TEST_F(ClipboardPasteTest, ACopyMadeWhileTheClipboardIsSavedIsWhatComesBack) {
    clipboard.copy_from_other_program("A");
    bool copied = false;
    clipboard.after(Call::kRead, [&] {
        if (!std::exchange(copied, true)) clipboard.copy_from_other_program("C");
    });
    ASSERT_TRUE(paste("B"));
    EXPECT_EQ(pasted(), std::vector<std::string>{"B"});
    EXPECT_EQ(clipboard.contents(), "C");
}

TEST_F(ClipboardPasteTest, AClipboardWithoutTextIsEmptiedAfterwardsUnlessChanged) {
    ASSERT_TRUE(paste("B"));
    EXPECT_EQ(clipboard.contents(), std::nullopt);
    EXPECT_EQ(clipboard.calls(Call::kEmpty), 1);

    clipboard.copy_from_other_program(std::nullopt);
    clock.on_sleep([&](auto d) {
        if (d == 300ms) clipboard.copy_from_other_program("C");
    });
    ASSERT_TRUE(paste("B"));
    EXPECT_EQ(clipboard.contents(), "C");
}

TEST_F(ClipboardPasteTest, ATextWithNulIsComparedAsHeldSoTheEarlierTextComesBack) {
    clipboard.copy_from_other_program("A");
    ASSERT_TRUE(paste(std::string("x\0y", 3)));
    EXPECT_EQ(clipboard.contents(), "A");
    EXPECT_EQ(clock.sleeps(), std::vector{300ms});  // read back equal at once
}

TEST_F(ClipboardPasteTest, AnEmptyTextIsPastedToo) {
    clipboard.copy_from_other_program("A");
    ASSERT_TRUE(paste(""));
    EXPECT_EQ(pasted(), std::vector<std::string>{""});
    EXPECT_EQ(clipboard.contents(), "A");
}

TEST_F(ClipboardPasteTest, ASaveReadThatKeepsFailingAbandonsThePasteUntouched) {
    clipboard.copy_from_other_program("A");
    clipboard.fail(Call::kRead, ClipboardError::kOpenFailed, 3);
    const auto outcome = paste("B");
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().display(), "Failed to get clipboard: Failed to open clipboard");
    EXPECT_EQ(clipboard.calls(Call::kTake), 0);
    EXPECT_EQ(keys.sends(), 0);
    EXPECT_EQ(clipboard.contents(), "A");

    // Briefly busy: retried, saved and restored.
    clipboard.fail(Call::kRead, ClipboardError::kLockFailed, 2);
    ASSERT_TRUE(paste("B"));
    EXPECT_EQ(pasted(), std::vector<std::string>{"B"});
    EXPECT_EQ(clipboard.contents(), "A");
}

TEST_F(ClipboardPasteTest, AFailedWriteReadBackOrPasteKeysPutTheSavedTextBackAtOnce) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string error;
        std::string left = "A";  // on the clipboard afterwards
    };
    const std::vector<Case> cases{
        {"write fails after emptying",
         [&] { clipboard.fail(Call::kTake, ClipboardError::kSetFailed); },
         "Failed to get clipboard: Failed to set clipboard data"},
        {"clipboard held open", [&] { clipboard.fail(Call::kTake, ClipboardError::kOpenFailed); },
         "Failed to get clipboard: Failed to open clipboard"},
        {"text never reads back",
         [&] {
             clipboard.before(Call::kTake, [&] {
                 clipboard.fail(Call::kRead, ClipboardError::kOpenFailed, 1000);
             });
         },
         "Failed to get clipboard: The clipboard did not hold the text after writing it"},
        {"another copy right after the write",
         [&] {
             clipboard.after(Call::kTake, [&] {
                 clipboard.before(Call::kRead, [&] {
                     clipboard.before(Call::kRead, nullptr);
                     clipboard.copy_from_other_program("C");
                 });
             });
         },
         "Failed to get clipboard: The clipboard did not hold the text after writing it", "C"},
        {"paste keys refused", [&] { keys.accept_at_most(0); },
         "Failed to send input: Failed to send Ctrl+V: only 0 out of 4 inputs sent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard.copy_from_other_program("A");
        c.arrange();
        const auto outcome = paste("B");
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().display(), c.error);
        EXPECT_EQ(clipboard.contents(), c.left);
        EXPECT_TRUE(pasted().empty());
        const auto sleeps = clock.sleeps();
        EXPECT_TRUE(std::ranges::find(sleeps, 300ms) == sleeps.end());
        clipboard.before(Call::kTake, nullptr);
        clipboard.after(Call::kTake, nullptr);
        clipboard.before(Call::kRead, nullptr);
        clipboard.fail(Call::kRead, ClipboardError::kOpenFailed, 0);
    }
}

TEST_F(ClipboardPasteTest, CustomPasteKeysGoOutInOneSend) {
    struct Case {
        PasteKeys keys;
        std::vector<KeyEvent> events;
    };
    const Case cases[] = {
        {{PasteKeys::Kind::Custom, 0x2D, true},
         {vk(0x11), vk(0x10), vk(0x2D), vk(0x2D, true), vk(0x10, true), vk(0x11, true)}},
        {{PasteKeys::Kind::Custom, 'V', false, true},
         {vk(0x11), vk(0x12), vk('V'), vk('V', true), vk(0x12, true), vk(0x11, true)}},
    };
    for (const auto& c : cases) {
        options.paste_keys = c.keys;
        const auto before = keys.events().size();
        ASSERT_TRUE(paste("B"));
        const auto events = keys.events();
        EXPECT_EQ(std::vector(events.begin() + static_cast<std::ptrdiff_t>(before), events.end()),
                  c.events);
        inserter.wait_until_idle();
    }
    keys.accept_at_most(5);
    EXPECT_EQ(paste("B").error().display(),
              "Failed to send input: Failed to send custom paste: only 5 out of 6 inputs sent");
}

TEST_F(ClipboardPasteTest, ARestoreThatFailsIsReportedAndFreesTheGate) {
    clipboard.copy_from_other_program("A");
    clock.on_sleep([&](auto d) {
        if (d == 300ms) clipboard.fail(Call::kWrite, ClipboardError::kOpenFailed);
    });
    diag::CapturingReceiver events;
    ASSERT_TRUE(paste("B"));
    EXPECT_TRUE(events.contains(diag::Level::Error, "inserter::clipboard",
                                "Failed to restore clipboard content: Failed to get clipboard: "
                                "Failed to open clipboard"));
    clock.on_sleep(nullptr);
    ASSERT_TRUE(paste("C"));  // the gate is free
}

TEST_F(ClipboardPasteTest, PastesStartedTogetherRunOneAtATimeAndEndWithTheEarlierText) {
    clipboard.copy_from_other_program("A");
    std::thread first([&] { EXPECT_TRUE(inserter.insert(options, "one")); });
    std::thread second([&] { EXPECT_TRUE(inserter.insert(options, "two")); });
    first.join();
    second.join();
    inserter.wait_until_idle();
    auto got = pasted();
    std::ranges::sort(got);
    EXPECT_EQ(got, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(clipboard.contents(), "A");
}

}  // namespace
}  // namespace qv

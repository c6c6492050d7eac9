/*
 * Drives clipboard pastes through an inserter built on fakes, with other programs stepping in
 * through hooks on clipboard calls, sleeps and key sends. A paste saves the clipboard, takes it
 * with the new text, reads it back, sends the paste keys, waits the restore delay and puts the
 * earlier content back. Where requests are visible, it also waits for the target to look before
 * the keys and expects its fetch after them. The clock is a fake that records each sleep, so
 * timing is checked by looking for or counting durations. The restore may still be running when
 * insert() returns, so the tests wait until the inserter is idle before they check what is left.
 */
#include "inserter/clipboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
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
using testing::kManagerWindow;
using testing::kTargetWindow;
using testing::vk;
using Call = FakeClipboard::Call;

class ClipboardPasteTest : public InserterTest {
  protected:
    ClipboardPasteTest() { options.method = InsertMethod::Clipboard; }
    // Returns the outcome of the insert, but not before the restore has run, so a test can check
    // the clipboard right after it.
    std::expected<InsertOutcome, InsertError> paste(std::string_view text) {
        auto outcome = inserter.insert(options, text);
        inserter.wait_until_idle();
        return outcome;
    }
};

// The letter is given in lower case and sent as the key code of its capital. An unsupported letter
// is refused before anything is sent, hence still one send. A send that is only partly accepted
// counts as a failure, and the message gives both numbers.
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
    // Without a value in the options the delay falls back to 30 ms; the other tests run with 300
    // ms.
    options.restore_delay_ms.reset();
    clipboard.copy_from_other_program("A");
    ASSERT_TRUE(paste("B"));
    EXPECT_EQ(clock.sleeps(), std::vector{30ms});
}

TEST_F(ClipboardPasteTest, ACopyDuringTheRestoreDelayIsKeptUnlessItHoldsThePastedText) {
    struct Case {
        const char* name;
        std::string copied;
        std::string left;
    };
    const Case cases[] = {
        {"another text", "C", "C"},
        // The target (or anyone) serving the prompt's text now: the user's text still comes back.
        {"the pasted text itself", "B", "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard.copy_from_other_program("A");
        // The 300 ms sleep lies between the paste keys and the restore, so a copy made in it is
        // one the restore must notice. Other sleeps are left alone.
        clock.on_sleep([&](auto d) {
            if (d == 300ms) clipboard.copy_from_other_program(c.copied);
        });
        // One receiver per round, so the event of the first case cannot be found in the second.
        diag::CapturingReceiver events;
        ASSERT_TRUE(paste("B"));
        EXPECT_EQ(clipboard.contents(), c.left);
        // The event is expected exactly when the copy was left in place: "C" stays and is
        // reported, while "B" is replaced by "A" without the event.
        EXPECT_EQ(events.contains(diag::Level::Debug, "inserter::clipboard",
                                  "Clipboard changed since the paste; leaving it as is"),
                  c.left == c.copied);
    }
}

TEST_F(ClipboardPasteTest, ACopyMadeWhileTheClipboardIsSavedIsWhatComesBack) {
    clipboard.copy_from_other_program("A");
    bool copied = false;
    // Runs after every read, but std::exchange returns the old flag, so only the first read, the
    // one that saves, is followed by a copy. The saved "A" is then out of date, and the paste has
    // to save again to bring "C" back.
    clipboard.after(Call::kRead, [&] {
        if (!std::exchange(copied, true)) clipboard.copy_from_other_program("C");
    });
    ASSERT_TRUE(paste("B"));
    EXPECT_EQ(pasted(), std::vector<std::string>{"B"});
    EXPECT_EQ(clipboard.contents(), "C");
}

// With no text to put back, the restore empties the clipboard so that the pasted text does not
// stay there. If another program copied something during the delay, nothing is emptied and that
// copy stays.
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

TEST_F(ClipboardPasteTest, ATextWithNulIsPastedWholeWithoutItsNulsAndTheEarlierTextComesBack) {
    clipboard.copy_from_other_program("A");
    // The length is given because construction from a plain literal would stop at the first NUL. 8
    // + 1 + 8 + 1 makes 18 characters, of which the 16 that are not NUL are pasted.
    ASSERT_TRUE(paste(std::string("Line one\0Line two\0", 18)));
    EXPECT_EQ(pasted(), std::vector<std::string>{"Line oneLine two"});
    EXPECT_EQ(clipboard.contents(), "A");
    EXPECT_EQ(clock.sleeps(), std::vector{300ms});  // read back equal at once
}

TEST_F(ClipboardPasteTest, AnEmptyTextIsPastedToo) {
    clipboard.copy_from_other_program("A");
    ASSERT_TRUE(paste(""));
    // One paste of an empty string, not an empty list: the keys are sent even when there is no
    // text.
    EXPECT_EQ(pasted(), std::vector<std::string>{""});
    EXPECT_EQ(clipboard.contents(), "A");
}

TEST_F(ClipboardPasteTest, ASaveReadThatKeepsFailingAbandonsThePasteUntouched) {
    clipboard.copy_from_other_program("A");
    // Three failed reads end the save and two are survived below, so the save makes three
    // attempts. Giving up comes before the clipboard is taken, since text that could not be read
    // could not be put back.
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

// Each case breaks one step after the save. The error names that step, no text reaches the target,
// and the earlier text returns without the restore delay, because no target still needs the
// clipboard.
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
             // Armed just before the clipboard is taken, so the save has already read "A" and only
             // later reads fail. 1000 is far more than the read-back will try.
             clipboard.before(Call::kTake, [&] {
                 clipboard.fail(Call::kRead, ClipboardError::kOpenFailed, 1000);
             });
         },
         "Failed to get clipboard: The clipboard did not hold the text after writing it"},
        {"another copy right after the write",
         [&] {
             // Hooks in two steps: the take arms a hook on the next read, which is the read-back,
             // and that hook copies "C" just before it.
             clipboard.after(Call::kTake, [&] {
                 clipboard.before(Call::kRead, [&] {
                     // The hook removes itself first, so "C" is copied once. As "C" then belongs
                     // to another program, it is left there and "A" is not put back.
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
        // Sleeps are recorded over all rounds, so a restore delay in an earlier case would be
        // found here as well.
        EXPECT_TRUE(std::ranges::find(sleeps, 300ms) == sleeps.end());
        // Takes the hooks and leftover read failures out again, or the next case would meet them.
        // The limit on accepted keys is not lifted here, so the case that sets it stands last.
        clipboard.before(Call::kTake, nullptr);
        clipboard.after(Call::kTake, nullptr);
        clipboard.before(Call::kRead, nullptr);
        clipboard.fail(Call::kRead, ClipboardError::kOpenFailed, 0);
    }
}

// Modifiers go down in the order Ctrl, Shift or Alt, then the key, and come up in reverse. Ctrl is
// on unless it is switched off: the third case does not mention it and still sends 0x11.
TEST_F(ClipboardPasteTest, CustomPasteKeysGoOutInOneSend) {
    struct Case {
        PasteKeys keys;
        std::vector<KeyEvent> events;
    };
    const Case cases[] = {
        {{.kind = PasteKeys::Kind::Custom, .vk = 'Y'},
         {vk(0x11), vk('Y'), vk('Y', true), vk(0x11, true)}},
        {{.kind = PasteKeys::Kind::Custom, .vk = 0x2D, .shift = true, .ctrl = false},
         {vk(0x10), vk(0x2D), vk(0x2D, true), vk(0x10, true)}},
        {{.kind = PasteKeys::Kind::Custom, .vk = 0x2D, .shift = true},
         {vk(0x11), vk(0x10), vk(0x2D), vk(0x2D, true), vk(0x10, true), vk(0x11, true)}},
        {{.kind = PasteKeys::Kind::Custom, .vk = 'V', .alt = true},
         {vk(0x11), vk(0x12), vk('V'), vk('V', true), vk(0x12, true), vk(0x11, true)}},
    };
    for (const auto& c : cases) {
        options.paste_keys = c.keys;
        // The key record grows over the rounds, so the events of this paste are those from this
        // position on.
        const auto before = keys.events().size();
        ASSERT_TRUE(paste("B"));
        const auto events = keys.events();
        EXPECT_EQ(std::vector(events.begin() + static_cast<std::ptrdiff_t>(before), events.end()),
                  c.events);
        inserter.wait_until_idle();
    }
    // The options still hold the last case, Ctrl+Alt+V, which is six events, so a limit of five
    // cuts off the final key release.
    keys.accept_at_most(5);
    EXPECT_EQ(paste("B").error().display(),
              "Failed to send input: Failed to send custom paste: only 5 out of 6 inputs sent");
}

TEST_F(ClipboardPasteTest, ARestoreThatFailsIsReportedAndFreesTheGate) {
    clipboard.copy_from_other_program("A");
    clock.on_sleep([&](auto d) {
        // Armed during the restore delay, when the paste itself is done, so the failing write is
        // the one of the restore. The insert still succeeds and the failure appears as an event.
        if (d == 300ms) clipboard.fail(Call::kWrite, ClipboardError::kOpenFailed);
    });
    diag::CapturingReceiver events;
    ASSERT_TRUE(paste("B"));
    EXPECT_TRUE(events.contains(diag::Level::Error, "inserter::clipboard",
                                "Failed to restore clipboard content: Failed to get clipboard: "
                                "Failed to open clipboard"));
    // Without this the hook would make the next restore fail too.
    clock.on_sleep(nullptr);
    ASSERT_TRUE(paste("C"));  // the gate is free
}

// Whichever paste runs second must not save the text of the first as the user's own. If it started
// before the first restore, it would save "one" or "two" and leave that behind instead of "A". The
// threads may run in either order, hence the sort.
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

// The clipboard as on X11: the requests of other programs are seen.
class SeenClipboardPasteTest : public ClipboardPasteTest {
  protected:
    // Makes the fake report who asks for formats and who fetches text; the tests above ran without
    // this knowledge.
    SeenClipboardPasteTest() { clipboard.see_requests(); }
    // The waits of kRequestPoll before the paste keys (none after them: the target fetches at
    // once).
    long request_waits() { return std::ranges::count(clock.sleeps(), 2ms); }
};

// A clipboard manager looks at every new clipboard and fetches its text at once: that is no look
// of the target's.
TEST_F(SeenClipboardPasteTest,
       ThePasteKeysWaitUntilTheTargetLookedAtTheNewClipboardForABoundedTime) {
    struct Case {
        const char* name;
        std::optional<std::chrono::milliseconds> looks_after;  // nullopt: it never looks
        // Polls are 2 ms apart, so a look after 20 ms takes 10 waits and one after 500 ms takes
        // 250. The limits give the other numbers: 30 ms is 15 waits, and 1 s for a target known to
        // watch is 500.
        long waits;
        bool watcher = false;  // a target known to watch the clipboard
        bool manager = false;  // a clipboard manager fetches the new text at once
    };
    const Case cases[] = {
        {"looks at once", 0ms, 0},
        {"looks after 20 ms", 20ms, 10},
        {"never looks: the keys go after 30 ms", std::nullopt, 15},
        {"never looks, beside a clipboard manager", std::nullopt, 15, false, true},
        {"known to watch, looks after 500 ms", 500ms, 250, true},
        {"known to watch, looks after 500 ms, beside a clipboard manager", 500ms, 250, true, true},
        {"known to watch, never looks: the keys go after 1 s", std::nullopt, 500, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock keeps the sleeps of all rounds, so the count is taken before and after.
        const long waits_before = request_waits();
        options.target_watches_clipboard = c.watcher;
        clipboard.copy_from_other_program("A");
        // Simulated time since the clipboard was taken, advanced by the 2 ms polls alone. The
        // hooks below hold copies of the pointer and so share one value.
        auto waited = std::make_shared<std::chrono::milliseconds>(0ms);
        auto look = [&, waited] {
            if (c.looks_after && *waited >= *c.looks_after) clipboard.ask_formats(kTargetWindow);
        };
        clipboard.after(Call::kTake, [&, look] {
            // The manager asks for both formats and text before the first poll. The expected waits
            // equal those of the cases without a manager, so its requests do not count as the
            // target's look.
            if (c.manager) {
                clipboard.ask_formats(kManagerWindow);
                clipboard.fetch_text(kManagerWindow);
            }
            // A target that looks after 0 ms does so here, before any poll, which gives zero
            // waits.
            look();
        });
        clock.on_sleep([&, waited, look](auto d) {
            if (d == 2ms) *waited += d;
            look();
        });
        ASSERT_TRUE(paste("B"));
        EXPECT_EQ(request_waits() - waits_before, c.waits);
        EXPECT_EQ(pasted().back(), "B");
        EXPECT_EQ(clipboard.contents(), "A");
        // The hooks refer to locals of this test, while the clipboard and the clock live on in the
        // fixture.
        clipboard.after(Call::kTake, nullptr);
        clock.on_sleep(nullptr);
    }
}

// Only the target's fetch after the keys is its paste: not a clipboard manager's fetch of the new
// text (before the keys or after them), nor one the target made before the keys went out.
TEST_F(SeenClipboardPasteTest, APasteTheTargetNeverFetchesFailsAndPutsTheClipboardBackAtOnce) {
    struct Case {
        const char* name;
        std::function<void()> before_keys;
        std::function<void()> after_keys;
    };
    // Stands for a program that reads each new text as soon as it appears; used once before the
    // keys and once after them.
    const auto manager_fetches = [&] {
        clipboard.ask_formats(kManagerWindow);
        clipboard.fetch_text(kManagerWindow);
    };
    const Case cases[] = {
        {"nobody fetches", nullptr, nullptr},
        {"a clipboard manager fetches on the change", manager_fetches, nullptr},
        {"a clipboard manager fetches after the keys", nullptr, manager_fetches},
        {"the target fetched before the keys", [&] { clipboard.fetch_text(kTargetWindow); },
         nullptr},
    };
    // The target no longer fetches in answer to the paste keys, so the fetches left are those the
    // cases make.
    target_fetches = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard.copy_from_other_program("A");
        clipboard.after(Call::kTake, c.before_keys);
        keys.on_send([&](auto) {
            // Calling an empty std::function would throw, and some cases have no action after the
            // keys.
            if (c.after_keys) c.after_keys();
        });
        // Only the sleeps from here on belong to this round. The 300 ms restore delay must be
        // missing from them, as there is no paste to wait for.
        const auto sleeps_before = clock.sleeps().size();
        const auto outcome = paste("B");
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().display(),
                  "The target window did not take the pasted text (it binds no paste to these "
                  "keys, or was busy)");
        EXPECT_EQ(clipboard.contents(), "A");
        const auto sleeps = clock.sleeps();
        EXPECT_TRUE(std::find(sleeps.begin() + static_cast<std::ptrdiff_t>(sleeps_before),
                              sleeps.end(), 300ms) == sleeps.end());
        // A failed paste must also free the gate, or later picks would be held back.
        EXPECT_FALSE(inserter.pasting());
    }
    clipboard.after(Call::kTake, nullptr);
    keys.on_send(nullptr);

    // Where the requests cannot be seen (Win32), the keys count as the paste, as before.
    platform::FakeClipboard unseen;
    // Shares the keys, guard and clock of the fixture but has a clipboard that does not show
    // requests. Nobody fetches here either, yet the insert succeeds.
    Inserter blind{{unseen, keys, guard, clock}};
    unseen.copy_from_other_program("A");
    EXPECT_TRUE(blind.insert(options, "B"));
    blind.wait_until_idle();
    EXPECT_EQ(unseen.contents(), "A");
}

// With `primary` set the text goes through the primary selection, not the clipboard, and the
// selection is what gets saved and restored.
TEST_F(SeenClipboardPasteTest, ShiftInsertPastesThePrimarySelectionAndPutsItBack) {
    options.paste_keys = {
        .kind = PasteKeys::Kind::Custom, .vk = 0x2D, .shift = true, .ctrl = false, .primary = true};
    // Has to run before primary() is called below: from then on the same options do paste. The
    // refusal comes before any key is sent.
    const auto refused = paste("B");  // no primary selection on this desktop
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(),
              "Failed to send input: This desktop has no primary selection to paste");
    EXPECT_EQ(keys.sends(), 0);

    FakeClipboard& primary = clipboard.primary();
    primary.see_requests();
    // Once with text selected and once without, so the restore must bring back the missing text as
    // well.
    for (const std::optional<std::string>& selected :
         {std::optional<std::string>("selected"), std::optional<std::string>()}) {
        SCOPED_TRACE(selected.value_or("no text selected"));
        primary.copy_from_other_program(selected);
        clipboard.copy_from_other_program("A");
        const auto before = keys.events().size();
        ASSERT_TRUE(paste("B"));
        EXPECT_EQ(pasted().back(), "B");
        const auto events = keys.events();
        EXPECT_EQ(std::vector(events.begin() + static_cast<std::ptrdiff_t>(before), events.end()),
                  (std::vector{vk(0x10), vk(0x2D), vk(0x2D, true), vk(0x10, true)}));
        EXPECT_EQ(primary.contents(), selected);
        EXPECT_EQ(clipboard.contents(), "A");
    }
    // The ordinary clipboard was not even taken for a moment; unchanged contents alone would not
    // show that.
    EXPECT_EQ(clipboard.calls(Call::kTake), 0);
}

// Some targets ask the user before they paste certain text. The outcome then says that a
// confirmation was asked for, and the inserter goes on watching the clipboard after the restore,
// because the target may put the pasted text there again.
TEST_F(SeenClipboardPasteTest,
       ATextTheTargetConfirmsIsNotReportedAsPastedAndItsClipboardComesBack) {
    using platform::PasteConfirmation;
    struct Case {
        const char* name;
        PasteConfirmation confirms;
        std::string text;
        // Depends on both the target and the text: a tab is asked about under kControlCharacter
        // but not under kLineBreak, and a plain line under neither.
        bool confirmation;
        // What the target or another program copies, one at each poll of the watch after the
        // restore.
        std::vector<std::string> copied_later;
        // Copies of the pasted text are replaced by "A" again; a copy of anything else stays and
        // is what is left.
        std::string left;
    };
    const std::string lines = "two\r\nlines";
    const Case cases[] = {
        {"one line: pasted at once", PasteConfirmation::kLineBreak, "one\tline", false, {}, "A"},
        {"a tab where tabs are asked about",
         PasteConfirmation::kControlCharacter,
         "one\tline",
         true,
         {},
         "A"},
        {"a plain line", PasteConfirmation::kControlCharacter, "one line", false, {}, "A"},
        {"lines, never confirmed", PasteConfirmation::kLineBreak, lines, true, {}, "A"},
        // xfce4-terminal puts the text on the clipboard itself when the user agrees, and again
        // once it has pasted.
        {"lines, confirmed", PasteConfirmation::kLineBreak, lines, true, {lines, lines}, "A"},
        {"lines, the user copies something else",
         PasteConfirmation::kLineBreak,
         lines,
         true,
         {"C"},
         "C"},
        {"lines, confirmed, then another copy",
         PasteConfirmation::kLineBreak,
         lines,
         true,
         {lines, "C"},
         "C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        options.target_confirms = c.confirms;
        clipboard.copy_from_other_program("A");
        // Set at the 300 ms restore delay. The 50 ms sleeps after it are polls of the watch; any
        // before it are ignored.
        bool restored = false;
        std::size_t copies = 0;
        // Fulfilled when the last copy of the case has been made. The count has then reached the
        // size of the list, so later polls do not enter that branch and the promise is not set
        // twice.
        std::promise<void> copies_made;
        bool watching_blocks = false;
        clock.on_sleep([&](auto d) {
            if (d == 300ms) restored = true;
            if (d != 50ms || !restored) return;
            // The watch never holds a new pick back.
            watching_blocks |= inserter.pasting();
            // One copy per poll. With the text copied twice, the first poll sees "A" and copies,
            // the watch puts "A" back, and the second poll sees "A" again before the next copy.
            if (copies < c.copied_later.size()) {
                EXPECT_EQ(clipboard.contents(), "A");  // put back after each copy of the text
                clipboard.copy_from_other_program(c.copied_later[copies]);
                if (++copies == c.copied_later.size()) copies_made.set_value();
            }
        });
        const auto outcome = inserter.insert(options, c.text);
        // Waiting for the gate ends the watch: first let it see the copies.
        if (!c.copied_later.empty()) {
            ASSERT_EQ(copies_made.get_future().wait_for(30s), std::future_status::ready)
                << "the watch after the restore did not poll for each copy";
        }
        inserter.wait_until_idle();
        ASSERT_TRUE(outcome) << outcome.error().display();
        EXPECT_EQ(outcome->confirmation_asked, c.confirmation);
        EXPECT_EQ(clipboard.contents(), c.left);
        EXPECT_FALSE(watching_blocks);
        // The hook refers to variables of this round, so it must go before they do. The watch has
        // ended by now, since the inserter is idle.
        clock.on_sleep(nullptr);
    }
}

}  // namespace
}  // namespace qv

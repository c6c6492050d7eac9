/*
 * Runs insert_and_hide and insert_text against fake windows, clipboard, keyboard and password
 * guard, and checks what reached the target and what was left behind. A test records a target
 * window in the shared state, calls the command, and then looks at the keys sent, the clipboard,
 * the use count, the log and the notices. The command returns before the user's earlier clipboard
 * contents are put back, so a test has to wait until the inserter is idle before it checks the
 * clipboard or inserts again. Time comes from a virtual clock, which makes the logged durations
 * predictable.
 */
#include "app/commands/insertion.h"

#include <gtest/gtest.h>

#include <future>

#include "app/commands/command_fixture.h"
#include "inserter/inserter_fixture.h"
#include "inserter/virtual_clock.h"

namespace qv::commands {
namespace {

using namespace std::chrono_literals;
using platform::ClipboardError;
using platform::FakeClipboard;
using platform::FocusedControl;
using platform::NoControl;

// Two different windows, so that a test can tell the recorded target from the window that merely
// happens to be in front.
constexpr platform::NativeWindow kTarget = 0x4200001;
constexpr platform::NativeWindow kOther = 0x4300001;

// Starts each test with a window other than the target in front, a known text on the clipboard and
// one unused prompt. Whatever differs afterwards was done by the command under test.
class InsertionTest : public testing::CommandTest {
  protected:
    // The window labels are a parameter so that a derived fixture can start the application
    // without a palette.
    explicit InsertionTest(std::vector<std::string> windows = {"main", "palette"})
        : CommandTest(std::move(windows)) {
        // Gives the application this inserter, built on the fakes and the virtual clock, so the
        // commands and the tests share one instance and wait_until_idle sees the work of the
        // commands.
        app.manage(inserter);
        focus.add_window(kTarget);
        focus.add_window(kOther);
        // The target is not in front at the start, so focus on it later can come only from an
        // activation.
        focus.set_foreground(kOther);
        fakes.clipboard.copy_from_other_program("earlier");
        // Created through the real command, because counting a use needs the id of a stored
        // prompt.
        id = ok("create_prompt",
                {{"request", {{"title", "T"}, {"content", "c"}, {"tags", Json::array()}}}})
                 .at("id")
                 .get<std::string>();
        // Moves the time stamp well into the past, so usage() can tell whether a use has renewed
        // it without knowing the current time.
        sql("UPDATE prompts SET updated_at = '2020-01-01T00:00:00+00:00'");
        // Forgets the events that creating the prompt sent; an empty delivery list later then
        // speaks for the insertion alone.
        app.clear_records();
    }
    // A clipboard restore may still be under way when a test ends, and it works on the clock and
    // the fakes, which are destroyed right after this.
    ~InsertionTest() override { inserter->wait_until_idle(); }

    // Sets by hand what a hotkey press records in the running application.
    void record_target(platform::NativeWindow window) { **state->target_window->lock() = window; }
    // Gives the count and whether the time stamp was renewed, joined with '|': "0|0" for an
    // untouched prompt, "1|1" after one counted use.
    std::string usage() { return rows("SELECT usage_count, updated_at > '2021' FROM prompts")[0]; }
    Json args(std::string text) { return {{"id", id}, {"text", std::move(text)}}; }
    // Counts batches, not key events: a Ctrl+V is four events but one send.
    int pastes() { return fakes.key_input.sends(); }

    // Must stay above the inserter, which is built on it: members are initialised in the order of
    // their declaration and destroyed in reverse.
    qv::testing::VirtualClock clock;
    std::shared_ptr<Inserter> inserter = std::make_shared<Inserter>(
        InserterPlatform{fakes.clipboard, fakes.key_input, fakes.password_guard, clock});
    // Lines printed since start_log().
    std::vector<std::string> lines() { return log->lines(); }
    // Ends the previous capture before starting a new one, so that the two do not overlap. Call it
    // before lines(), as log is empty until then.
    void start_log() {
        log.reset();
        log.emplace();
    }
    std::optional<db::testing::LogCapture> log;
    std::string id;
};

TEST_F(InsertionTest, InsertAndHideGivesTheFocusBackPastesAndCountsTheUse) {
    record_target(kTarget);
    start_log();
    EXPECT_EQ(ok("insert_and_hide", args("line one\nline two")), nullptr);
    // The paste is done by now, but the clipboard is restored afterwards; without this wait the
    // check for "earlier" could come too soon.
    inserter->wait_until_idle();

    EXPECT_FALSE(app.visible("palette"));
    EXPECT_EQ(focus.activations(), std::vector{kTarget});
    EXPECT_EQ(pastes(), 1);
    EXPECT_EQ(fakes.clipboard.contents(), "earlier");
    EXPECT_EQ(usage(), "1|1");
    // The length counts the line break: 8 + 1 + 8 is 17. The snippet shows it as a backslash and
    // an n, so the entry stays on one line.
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "=== insert_and_hide command called with id: " + id +
                               " | text_len: 17 | text_snippet: line one\\nline two ===",
                           "Palette hidden successfully",
                           "Timing: hide took 0 ms",
                           "Target window regained focus",
                           "Timing: focus restore took 0 ms",
                           "Timing: insert took 0 ms",
                           "Timing: inserter method = Clipboard, inserter_inner_total_ms = 0",
                           "Timing: db update took 0 ms",
                           "Text inserted successfully",
                       }));
    // The use count changed in the database, but the insertion tells no window about it.
    EXPECT_TRUE(deliveries().empty());
}

TEST_F(InsertionTest, ATargetThatDoesNotTakeTheFocusBackIn300MsGetsNothing) {
    record_target(kTarget);
    focus.refuse_activation(true);  // hidden, or on another desktop: it exists but stays behind
    start_log();
    EXPECT_EQ(err("insert_and_hide", args("private")),
              "Failed to insert text: The target window could not be brought back to the front");
    const auto printed = lines();
    EXPECT_NE(std::ranges::find(printed,
                                "Warning: target window did not regain focus within 300ms; "
                                "inserting nothing"),
              printed.end());
    // Keys go to whatever has the focus, so pasting here would put a private text into the wrong
    // window. The clipboard is left alone as well.
    EXPECT_EQ(pastes(), 0);
    EXPECT_EQ(fakes.clipboard.contents(), "earlier");
    EXPECT_EQ(usage(), "0|0");
}

TEST_F(InsertionTest, APickWhileAnotherOrItsRestoreIsUnderWayIsRefusedAtOnce) {
    const std::string refused = "Failed to insert text: Another prompt is still being inserted";
    // During the first pick's insertion.
    std::string second;
    // The hook runs in the middle of the first insertion, when it takes the clipboard, and makes a
    // second pick from there. It removes itself first, so it cannot run again from inside its own
    // call.
    fakes.clipboard.before(FakeClipboard::Call::kTake, [&] {
        fakes.clipboard.before(FakeClipboard::Call::kTake, nullptr);
        second = err("insert_and_hide", args("twice"));
    });
    ASSERT_EQ(ok("insert_and_hide", args("once")), nullptr);
    inserter->wait_until_idle();
    EXPECT_EQ(second, refused);
    EXPECT_EQ(pastes(), 1);

    // While its clipboard restore waits.
    std::promise<void> restore;
    // Shared, because the hook is stored as a copyable function and a plain future cannot be
    // copied.
    auto restored = restore.get_future().share();
    // Holds the inserter in the 300 ms sleep that precedes the clipboard restore until the test
    // lets it go; other sleeps pass freely.
    clock.on_sleep([restored](auto d) {
        if (d == 300ms) restored.wait();
    });
    // Returns although the restore is blocked, so the restore does not run on the caller's thread.
    ASSERT_EQ(ok("insert_and_hide", args("once")), nullptr);
    EXPECT_EQ(err("insert_and_hide", args("twice")), refused);
    // Has to come before the wait below, which would otherwise never end.
    restore.set_value();
    inserter->wait_until_idle();
    EXPECT_EQ(pastes(), 2);
    // The two picks that went through are counted, the two refused ones are not.
    EXPECT_EQ(usage(), "2|1");

    clock.on_sleep(nullptr);
    EXPECT_EQ(ok("insert_and_hide", args("again")), nullptr);  // taken again once it is done
    EXPECT_TRUE(fakes.notifier.shown().empty());               // an ignored pick is no news
}

// Each paste-key program gets the keys it binds to paste the clipboard; one that binds none has
// the text typed, and its clipboard is never touched.
TEST_F(InsertionTest, APasteKeyProgramGetsTheKeysItBindsOrTheTextTyped) {
    using qv::testing::unit;
    using qv::testing::vk;
    // The second argument marks a release. Modifiers go down first and come up last, so the letter
    // is both pressed and released while they are held.
    const std::vector ctrl_v{vk(0x11), vk('V'), vk('V', true), vk(0x11, true)};
    const std::vector ctrl_shift_v{vk(0x11),      vk(0x10),       vk('V'),
                                   vk('V', true), vk(0x10, true), vk(0x11, true)};
    const std::vector ctrl_alt_v{vk(0x11),      vk(0x12),       vk('V'),
                                 vk('V', true), vk(0x12, true), vk(0x11, true)};
    const std::vector typed{unit('o'),  unit('o', true),  unit('k'),  unit('k', true),
                            unit(0x0d), unit(0x0d, true), unit(0xe9), unit(0xe9, true)};
    const std::vector shift_insert{vk(0x10), vk(0x2D), vk(0x2D, true), vk(0x10, true)};
    const std::vector ctrl_y{vk(0x11), vk('Y'), vk('Y', true), vk(0x11, true)};
    using platform::BoundPasteKeys;
    using platform::PasteKeyProgram;
    // Ctrl is on unless a program says otherwise: only Shift is set here, and the expected keys
    // are Ctrl+Shift+V.
    const PasteKeyProgram kitty{.name = "kitty",
                                .paste_keys = BoundPasteKeys{.vk = 'V', .shift = true}};
    const PasteKeyProgram urxvt{.name = "urxvt",
                                .paste_keys = BoundPasteKeys{.vk = 'V', .alt = true}};
    // Ctrl has to be switched off explicitly. With primary set, the text goes through the primary
    // selection instead of the ordinary clipboard.
    const PasteKeyProgram xterm{
        .name = "xterm",
        .paste_keys = BoundPasteKeys{.vk = 0x2D, .shift = true, .ctrl = false, .primary = true}};
    // A known program with no paste keys, which gets the text typed. That differs from having no
    // known program at all, where plain Ctrl+V is sent.
    const PasteKeyProgram eterm{.name = "eterm", .paste_keys = std::nullopt};
    // The kind changes only the wording of the log line, "an editor" instead of "a terminal".
    const PasteKeyProgram emacs{.name = "emacs",
                                .paste_keys = BoundPasteKeys{.vk = 'Y'},
                                .kind = platform::ProgramKind::kEditor};
    struct Case {
        const char* name;
        std::optional<PasteKeyProgram> program;
        // Without a value no target is recorded, and the program of the window in front decides
        // the keys.
        std::optional<platform::NativeWindow> target;
        std::vector<platform::KeyEvent> keys;
        std::string said;  // the log line naming the terminal, or none
    };
    const Case cases[] = {
        {"Ctrl+Shift+V", kitty, kTarget, ctrl_shift_v,
         "Target window is a terminal (kitty); pasting with Ctrl+Shift+V"},
        {"Ctrl+Alt+V", urxvt, kTarget, ctrl_alt_v,
         "Target window is a terminal (urxvt); pasting with Ctrl+Alt+V"},
        {"Shift+Insert, the primary selection", xterm, kTarget, shift_insert,
         "Target window is a terminal (xterm); pasting with Shift+Insert (the primary selection)"},
        {"Ctrl+Y", emacs, kTarget, ctrl_y,
         "Target window is an editor (emacs); pasting with Ctrl+Y"},
        {"no paste key", eterm, kTarget, typed,
         "Target window is a terminal (eterm) that binds no key to paste the clipboard; typing "
         "the text"},
        {"a program that pastes on Ctrl+V", std::nullopt, kTarget, ctrl_v, ""},
        {"no target, a terminal in front", kitty, std::nullopt, ctrl_shift_v,
         "Target window is a terminal (kitty); pasting with Ctrl+Shift+V"},
    };
    // The primary selection is a second clipboard with its own contents and its own call counts,
    // so using one must leave the other untouched.
    FakeClipboard& primary = fakes.clipboard.primary();
    primary.copy_from_other_program("selected");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        focus.set_paste_key_program(kTarget, c.program);
        **state->target_window->lock() = c.target;
        focus.set_foreground(kTarget);
        // The fakes collect events and calls over the whole loop, so each case compares only what
        // was added after this point.
        const auto before = fakes.key_input.events().size();
        const int takes = fakes.clipboard.calls(FakeClipboard::Call::kTake);
        start_log();
        ASSERT_EQ(ok("insert_and_hide", args("ok\n\u00e9")), nullptr);
        inserter->wait_until_idle();
        const auto events = fakes.key_input.events();
        EXPECT_EQ(std::vector(events.begin() + static_cast<std::ptrdiff_t>(before), events.end()),
                  c.keys);
        const auto printed = lines();
        // Counts by the common start of these lines, so a second or wrongly worded line about the
        // target also fails the case.
        const auto terminal_lines = std::ranges::count_if(
            printed, [](const std::string& line) { return line.starts_with("Target window is"); });
        EXPECT_EQ(terminal_lines, c.said.empty() ? 0 : 1);
        if (!c.said.empty()) {
            EXPECT_NE(std::ranges::find(printed, c.said), printed.end());
        }
        // Typing uses no clipboard and Shift+Insert uses the primary selection, so the ordinary
        // clipboard is taken in the remaining five cases alone.
        const bool clipboard = c.keys != typed && c.keys != shift_insert;
        EXPECT_EQ(fakes.clipboard.calls(FakeClipboard::Call::kTake) - takes, clipboard ? 1 : 0);
        EXPECT_EQ(fakes.clipboard.contents(), "earlier");
        EXPECT_EQ(primary.contents(), "selected");
        EXPECT_NE(std::ranges::find(printed, "Text inserted successfully"), printed.end());
    }
    // Of the seven cases, only the Shift+Insert one goes through the primary selection.
    EXPECT_EQ(primary.calls(FakeClipboard::Call::kTake), 1);
    // All seven insertions count as uses, the typed one included.
    EXPECT_EQ(usage(), "7|1");
}

// A terminal that asks the user before pasting lines gets them, but whether they arrive is the
// user's answer: no "inserted", no use counted, and a notice saying so.
TEST_F(InsertionTest, ATerminalThatConfirmsLinesIsNotCountedAsInsertedForThem) {
    // kLineBreak means that the terminal asks only when the text contains a line break, which is
    // why the single line further down is treated as an ordinary paste.
    focus.set_paste_key_program(
        kTarget,
        platform::PasteKeyProgram{.name = "xfce4-terminal",
                                  .paste_keys = platform::BoundPasteKeys{.vk = 'V', .shift = true},
                                  .confirms = platform::PasteConfirmation::kLineBreak});
    record_target(kTarget);
    start_log();
    EXPECT_EQ(ok("insert_and_hide", args("rm -rf build\nmake")), nullptr);
    inserter->wait_until_idle();
    // The keys were sent all the same; what is held back is the claim that the text arrived.
    EXPECT_EQ(pastes(), 1);
    EXPECT_EQ(usage(), "0|0");
    EXPECT_EQ(fakes.notifier.shown(),
              std::vector<std::string>{"Prompt awaiting confirmation: The terminal asks for a "
                                       "confirmation before it pastes the prompt"});
    const auto printed = lines();
    EXPECT_EQ(std::ranges::find(printed, "Text inserted successfully"), printed.end());

    // One line is pasted at once, as anywhere.
    EXPECT_EQ(ok("insert_and_hide", args("make")), nullptr);
    EXPECT_EQ(usage(), "1|1");
    // Still the one notice from the first call, as the fake keeps what was shown earlier.
    EXPECT_EQ(fakes.notifier.shown().size(), 1u);
}

// Typing into a terminal that binds no paste key and failing is never made good with paste keys
// the terminal would take as typed characters: the pick is refused, nothing is counted.
TEST_F(InsertionTest, TypingThatFailsInATerminalWithoutPasteKeysIsNotPastedInstead) {
    focus.set_paste_key_program(
        kTarget, platform::PasteKeyProgram{.name = "xterm", .paste_keys = std::nullopt});
    record_target(kTarget);
    // The keyboard accepts no events at all. "echo banana" has 11 characters, each needing a press
    // and a release, hence the 22 in the message.
    fakes.key_input.accept_at_most(0);
    const std::string refused =
        "Failed to insert text: Failed to send input: Only 0 out of 22 inputs were sent";
    EXPECT_EQ(err("insert_and_hide", args("echo banana")), refused);
    EXPECT_TRUE(fakes.key_input.events().empty());
    // An untouched clipboard shows that pasting was not even prepared as a second attempt.
    EXPECT_EQ(fakes.clipboard.calls(FakeClipboard::Call::kTake), 0);
    EXPECT_EQ(fakes.notifier.shown().back(), "Prompt not inserted: " + refused);
    EXPECT_EQ(usage(), "0|0");
}

TEST_F(InsertionTest, WithoutATargetThePasteGoesToWhateverHasTheFocus) {
    start_log();
    ASSERT_EQ(ok("insert_and_hide", args("x")), nullptr);
    const auto printed = lines();
    EXPECT_NE(
        std::ranges::find(printed, "No target window recorded; pasting into whatever has focus"),
        printed.end());
    EXPECT_TRUE(focus.activations().empty());
    EXPECT_EQ(pastes(), 1);
    // Without this wait the next pick could be refused as coming while the first is still being
    // finished.
    inserter->wait_until_idle();

    state->target_window->poison();  // counts as no target
    ASSERT_EQ(ok("insert_and_hide", args("x")), nullptr);
    EXPECT_EQ(pastes(), 2);
}

TEST_F(InsertionTest, NothingIsInsertedOrCountedWhenTheInsertionCannotHappen) {
    // Each case breaks one condition and names the exact error. The loop then makes the same
    // checks for all of them: a notice, no paste, the clipboard unchanged and no use counted.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string error;
    };
    const std::vector<Case> cases{
        {"target closed since it was recorded",
         [&] {
             record_target(kTarget);
             focus.remove_window(kTarget);
         },
         "Failed to insert text: Target window not found or not accessible"},
        {"password field",
         [&] {
             fakes.password_guard.set_focused(FocusedControl{"", 0, true});
         },
         "Failed to insert text: Password field detected - insertion blocked for security"},
        {"target program did not say what has its focus",
         [&] { fakes.password_guard.set_focused(std::unexpected(NoControl::kUnanswered)); },
         "Failed to insert text: The program did not tell in time whether its focused field is a "
         "password field - insertion blocked for security"},
        {"palette cannot be hidden", [&] { app.fail("hide", "palette", "refused"); },
         "Failed to hide palette: refused"},
        {"target cannot take the focus back",
         [&] {
             record_target(kTarget);
             focus.refuse_activation(true);
         },
         "Failed to insert text: The target window could not be brought back to the front"},
        {"clipboard does not answer",
         [&] { fakes.clipboard.fail(FakeClipboard::Call::kRead, ClipboardError::kOpenFailed, 3); },
         "Failed to insert text: Failed to get clipboard: Failed to open clipboard"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_EQ(err("insert_and_hide", args("secret")), c.error);
        // Shown where the user is: the palette has gone.
        EXPECT_EQ(fakes.notifier.shown().back(), "Prompt not inserted: " + c.error);
        EXPECT_EQ(pastes(), 0);
        EXPECT_EQ(fakes.clipboard.contents(), "earlier");
        EXPECT_EQ(usage(), "0|0");
        // Undoes what any of the cases may have arranged, so that each one fails for its own
        // reason and not for one left over.
        app.clear_failures();
        focus.refuse_activation(false);
        // No focused control lets an insertion through, while a program that gives no answer
        // blocks it, as the third case shows.
        fakes.password_guard.set_focused(std::unexpected(NoControl::kNone));
        **state->target_window->lock() = std::nullopt;
        // Brings back the window that the first case removed; a new case that changes anything
        // else must have its own undo here.
        focus.add_window(kTarget);
    }
}

TEST_F(InsertionTest, AnUnknownIdStillInsertsAndACountThatFailsComesAfterTheInsertion) {
    // The id is used only for counting, so an unknown one does not stop the text from being
    // pasted.
    EXPECT_EQ(ok("insert_and_hide", {{"id", "no such prompt"}, {"text", "x"}}), nullptr);
    EXPECT_EQ(pastes(), 1);
    inserter->wait_until_idle();

    // Breaks the database only after the fixture has created its prompt. The count comes after the
    // paste, so the command reports an error although the text has arrived: an error does not mean
    // that nothing was inserted.
    state->db->poison();
    EXPECT_EQ(err("insert_and_hide", args("x")),
              "Database lock error: poisoned lock: another task failed inside");
    EXPECT_EQ(pastes(), 2);
}

TEST_F(InsertionTest, TheLoggedSnippetIsTheFirst120CharactersAndTheLengthIsInBytes) {
    const std::string long_text(200, 'x');
    start_log();
    ASSERT_EQ(ok("insert_text", {{"text", long_text}}), nullptr);
    // Three accented letters of two bytes each give a length of 6, while the snippet limit is
    // counted in characters and leaves them whole.
    ASSERT_EQ(ok("insert_text", {{"text", "\u00e9\u00e9\u00e9"}}), nullptr);
    EXPECT_EQ(
        lines(),
        (std::vector<std::string>{
            "=== insert_text command called | text_len: 200 | text_snippet: " +
                std::string(120, 'x') + " ===",
            "Text inserted successfully",
            "=== insert_text command called | text_len: 6 | text_snippet: \u00e9\u00e9\u00e9 ===",
            "Text inserted successfully",
        }));
    // insert_text takes no id, so there is no prompt whose use it could count, and it does not
    // move the focus either.
    EXPECT_EQ(usage(), "0|0");
    EXPECT_TRUE(focus.activations().empty());
    EXPECT_TRUE(app.visible("palette") == false);
}

TEST_F(InsertionTest, InsertTextOfNothingSendsNothingAndFailuresKeepTheirText) {
    ASSERT_EQ(ok("insert_text", {{"text", ""}}), nullptr);
    EXPECT_EQ(pastes(), 0);
    // The flag used in the earlier password case is left unset here; the field is still
    // recognised, from its class name and style.
    fakes.password_guard.set_focused(FocusedControl{"Edit", 0x20, {}});
    EXPECT_EQ(err("insert_text", {{"text", "x"}}),
              "Failed to insert text: Password field detected - insertion blocked for security");
}

// Runs with the main window alone, so the command finds no palette to hide.
class InsertionWithoutPaletteTest : public InsertionTest {
  protected:
    InsertionWithoutPaletteTest() : InsertionTest({"main"}) {}
};

TEST_F(InsertionWithoutPaletteTest, AMissingPaletteIsNotAnError) {
    start_log();
    ASSERT_EQ(ok("insert_and_hide", args("x")), nullptr);
    const auto printed = lines();
    EXPECT_EQ(std::ranges::find(printed, "Palette hidden successfully"), printed.end());
    // Follows directly on the opening line, so neither the hiding nor its timing was logged.
    EXPECT_EQ(printed[1], "No target window recorded; pasting into whatever has focus");
}

}  // namespace
}  // namespace qv::commands

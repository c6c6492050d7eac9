// The hotkey and settings commands through the dispatcher, with the hotkey thread running for real
// on the scripted hotkey listener.
#include <gmock/gmock.h>

#include <thread>

#include "app/hotkey/thread_control.h"
#include "command_fixture.h"
#include "log_lines.h"

namespace qv::commands {
namespace {

using namespace std::chrono_literals;
using platform::FakeHotkeys;
using testing::CommandTest;
using testing::Delivery;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;
using Lines = std::vector<std::string>;

// The first number is the modifier mask and the second the virtual key. 0x6 for Ctrl+Shift and 0x3
// for Ctrl+Alt share the bit 0x2, so Ctrl is 2, Shift is 4 and Alt is 1.
constexpr FakeHotkeys::Combination kCtrlShiftSpace{0x6, 0x20};
constexpr FakeHotkeys::Combination kCtrlAltK{0x3, 0x4B};
// The same combination as kCtrlAltK in the form the commands take and return: vk 75 is 0x4B. Keep
// the two in step, since tests send this one and then check that the listener holds the other.
const Json kCtrlAltKJson = {{"ctrl", true}, {"shift", false}, {"alt", true}, {"vk", 75}};
// The spec a fresh fixture starts with, which register_hotkey uses when nobody has set another; vk
// 32 is the 0x20 of kCtrlShiftSpace.
const Json kDefaultJson = {{"ctrl", true}, {"shift", true}, {"alt", false}, {"vk", 32}};
// Compared as a whole with the command's error and also formatted into expected log lines, so a
// change of wording in the application has to be made here as well.
constexpr std::string_view kTakenText =
    "Failed to register hotkey: This hotkey combination is already in use by another "
    "application. Try using F-keys (F1-F12) with modifiers, or less common key combinations.";

// Gives each test a captured log and a direct look at the settings table, so that the running
// hotkey, the current spec and the stored spec can be checked separately. Several tests depend on
// those three being able to differ.
class HotkeyCommandTest : public CommandTest {
  protected:
    // The thread uses the fixture's shell and desktop: it must end before they do.
    ~HotkeyCommandTest() override { (void)app_hotkey::stop_hotkey_thread(*state); }

    // Columns come back joined with '|', so a stored hotkey reads as hotkey|{"ctrl":...}. The
    // table has to exist, or the query itself fails.
    std::vector<std::string> stored_rows() { return rows("SELECT key, value FROM settings"); }
    // Asks sqlite_master rather than the table, so it works on a library where nothing was ever
    // saved and can tell a missing table from an empty one.
    bool has_settings_table() {
        return !rows("SELECT name FROM sqlite_master WHERE name = 'settings'").empty();
    }

    // Destroyed after the destructor body above has run, so the capture is still in place while
    // the thread prints its last lines.
    qv::testing::LogLines log;
};

TEST_F(HotkeyCommandTest, RegisterStartsTheThreadWhosePressesShowThePalette) {
    // Some window must be in front when the hotkey is pressed, because the press records it as the
    // target that the last check of this test reads.
    focus.add_window(0x5000);
    focus.set_foreground(0x5000);
    EXPECT_FALSE(hotkeys.press(kCtrlShiftSpace));  // nothing is registered before the call

    EXPECT_EQ(ok("register_hotkey"), Json(nullptr));
    EXPECT_TRUE(hotkeys.held(kCtrlShiftSpace));
    // ElementsAre fixes the order: the thread's "registered" line comes before the command's
    // "completed" line. The command thus waits for the outcome of the registration, which is how
    // it can return a refusal as its own error.
    EXPECT_THAT(
        log.lines(),
        ElementsAre("=== register_hotkey command called ===",
                    "Hotkey thread: registering ctrl=true, shift=true, alt=false, vk=0x20",
                    "Hotkey registered successfully", "=== register_hotkey command completed ==="));

    ASSERT_TRUE(hotkeys.press(kCtrlShiftSpace));
    ASSERT_TRUE(log.wait_for("🔥 HOTKEY TRIGGERED! 🔥 Showing palette..."));
    // The press is handled on the hotkey thread, and the log line alone does not show that the
    // events have gone out. The loop polls until four have arrived and gives up after 500 rounds
    // of 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && deliveries().size() < 4; ++i) std::this_thread::sleep_for(10ms);
    // Both windows are told to reload their prompts before either hears of the hotkey.
    EXPECT_EQ(deliveries(), (std::vector<Delivery>{{"main", "prompts-data-changed", nullptr},
                                                   {"palette", "prompts-data-changed", nullptr},
                                                   {"main", "hotkey-triggered", nullptr},
                                                   {"palette", "hotkey-triggered", nullptr}}));
    EXPECT_TRUE(app.focused("palette"));
    // The window that was in front before the palette took the focus is the one remembered for the
    // later insertion.
    EXPECT_EQ(**state->target_window->lock(), 0x5000u);
}

TEST_F(HotkeyCommandTest, RegisterTwiceRestartsTheThreadWithTheSameSpec) {
    ok("register_hotkey");
    // Drops the lines of the first start, so the exact list below covers the restart alone.
    log.clear();
    ok("register_hotkey");
    EXPECT_TRUE(hotkeys.held(kCtrlShiftSpace));
    // The old thread has finished before the new one registers. With the order reversed, the new
    // thread would ask for a combination the old one still holds.
    EXPECT_THAT(
        log.lines(),
        ElementsAre(
            "=== register_hotkey command called ===", "Stop flag detected, exiting hotkey thread",
            "Hotkey thread exiting...", "Hotkey thread finished successfully",
            "Hotkey thread: registering ctrl=true, shift=true, alt=false, vk=0x20",
            "Hotkey registered successfully", "=== register_hotkey command completed ==="));
}

TEST_F(HotkeyCommandTest, RegisterReturnsTheRefusalAndLeavesNoThread) {
    // Marks the combination as owned by another program, so the registration is refused although
    // the spec itself is valid.
    hotkeys.take(kCtrlShiftSpace);
    EXPECT_EQ(err("register_hotkey"), kTakenText);
    EXPECT_EQ(hotkeys.listeners_alive(), 0u);
    // The slot in the state must be empty too, not just the listener gone: a finished thread left
    // there would look like a running one.
    EXPECT_FALSE(**state->hotkey_thread->lock());
}

TEST_F(HotkeyCommandTest, UnregisterStopsTheThreadAndKeepsTheSpec) {
    ok("register_hotkey");
    log.clear();
    EXPECT_EQ(ok("unregister_hotkey"), Json(nullptr));
    EXPECT_FALSE(hotkeys.held(kCtrlShiftSpace));
    // The thread's exit lines stand between the command's own two lines, so the command returns
    // only after the thread has ended.
    EXPECT_THAT(log.lines(),
                ElementsAre("=== unregister_hotkey command called ===",
                            "Stop flag detected, exiting hotkey thread", "Hotkey thread exiting...",
                            "Hotkey thread finished successfully",
                            "=== unregister_hotkey command completed ==="));
    EXPECT_EQ(ok("get_current_hotkey"), kDefaultJson);

    // With no thread running it succeeds and prints only its own lines.
    log.clear();
    ok("unregister_hotkey");
    EXPECT_THAT(log.lines(), ElementsAre("=== unregister_hotkey command called ===",
                                         "=== unregister_hotkey command completed ==="));
}

TEST_F(HotkeyCommandTest, GetCurrentHotkeyPrintsAndReturnsTheSpec) {
    **state->hotkey_spec->lock() = HotkeySpec{.ctrl = true, .shift = false, .alt = true, .vk = 192};
    // Compares the raw text instead of a parsed value, which also pins the order of the fields.
    // The key code is decimal here and hexadecimal in the log: 192 is 0xC0.
    EXPECT_EQ(call("get_current_hotkey").json,
              R"({"ctrl":true,"shift":false,"alt":true,"vk":192})");
    EXPECT_THAT(log.lines(),
                ElementsAre("=== get_current_hotkey command called ===",
                            "Current hotkey: ctrl=true, shift=false, alt=true, vk=0xC0"));
}

TEST_F(HotkeyCommandTest, SwitchingToAnAcceptedSpecRegistersStoresAndMakesItCurrent) {
    ok("register_hotkey");
    EXPECT_EQ(ok("register_hotkey_with_spec", {{"spec", kCtrlAltKJson}}), Json(nullptr));
    EXPECT_FALSE(hotkeys.held(kCtrlShiftSpace));
    EXPECT_TRUE(hotkeys.held(kCtrlAltK));
    // No table existed before this call, so storing the first hotkey also creates it.
    EXPECT_EQ(stored_rows(), (Lines{R"(hotkey|{"ctrl":true,"shift":false,"alt":true,"vk":75})"}));
    EXPECT_EQ(ok("get_current_hotkey"), kCtrlAltKJson);
    EXPECT_EQ(ok("load_settings"), kCtrlAltKJson);
    // A superset is enough, because the log also holds the lines of the first registration and of
    // the thread's restart.
    EXPECT_THAT(log.lines(), IsSupersetOf({"=== register_hotkey_with_spec command called ===",
                                           "Hotkey settings saved to database",
                                           "=== register_hotkey_with_spec command completed ==="}));
}

TEST_F(HotkeyCommandTest, ARefusedSpecGivesThePreviousHotkeyBackAndStoresNothing) {
    ok("register_hotkey");
    // Taken only after the default is running, so there is a working hotkey to fall back on when
    // the new one is refused.
    hotkeys.take(kCtrlAltK);
    EXPECT_EQ(err("register_hotkey_with_spec", {{"spec", kCtrlAltKJson}}), kTakenText);
    EXPECT_TRUE(hotkeys.held(kCtrlShiftSpace));
    // Not even the table was created: storing comes after a successful registration.
    EXPECT_FALSE(has_settings_table());
    EXPECT_EQ(ok("get_current_hotkey"), kDefaultJson);
    EXPECT_TRUE(log.wait_for(
        fmt::format("Failed to register new hotkey: {}. Restoring the previous one.", kTakenText)));
}

TEST_F(HotkeyCommandTest, ACombinationWithoutCtrlOrAltIsRefusedBeforeAnythingChanges) {
    ok("register_hotkey");
    // Forgets the calls of the first registration, so an empty list below proves that the refused
    // specs never reached the listener and that the running hotkey was not stopped and started
    // again.
    hotkeys.clear_calls();
    // One key with no modifier and one with Shift alone: Shift does not count as enough for an
    // ordinary key.
    for (const Json& spec : {Json{{"ctrl", false}, {"shift", false}, {"alt", false}, {"vk", 65}},
                             Json{{"ctrl", false}, {"shift", true}, {"alt", false}, {"vk", 32}}}) {
        EXPECT_EQ(err("register_hotkey_with_spec", {{"spec", spec}}),
                  "Failed to register hotkey: A global hotkey needs Ctrl or Alt; only F1-F24 may "
                  "be used alone or with Shift");
    }
    EXPECT_TRUE(hotkeys.calls().empty());
    EXPECT_TRUE(hotkeys.held(kCtrlShiftSpace));
    EXPECT_FALSE(has_settings_table());
    EXPECT_EQ(ok("get_current_hotkey"), kDefaultJson);

    // A function key is accepted with no modifier, so the listener holds it under the mask 0x0.
    const Json f9 = {{"ctrl", false}, {"shift", false}, {"alt", false}, {"vk", 0x78}};
    EXPECT_EQ(ok("register_hotkey_with_spec", {{"spec", f9}}), Json(nullptr));
    EXPECT_TRUE(hotkeys.held({0x0, 0x78}));
}

TEST_F(HotkeyCommandTest, WhenThePreviousHotkeyIsRefusedTooNoneRuns) {
    // Both combinations are taken and nothing was registered before, yet the command still tries
    // the current spec as the one to go back to.
    hotkeys.take(kCtrlAltK);
    hotkeys.take(kCtrlShiftSpace);
    // The caller gets the refusal of the new combination; the failure to restore the old one
    // appears in the log alone.
    EXPECT_EQ(err("register_hotkey_with_spec", {{"spec", kCtrlAltKJson}}), kTakenText);
    EXPECT_EQ(hotkeys.listeners_alive(), 0u);
    EXPECT_TRUE(log.wait_for(fmt::format("Failed to restore the previous hotkey: {}", kTakenText)));
    // A later register_hotkey tries the previous spec again.
    EXPECT_EQ(ok("get_current_hotkey"), kDefaultJson);
}

TEST_F(HotkeyCommandTest, AFailedStoreSwitchesBackSoRunningCurrentAndStoredAgree) {
    ok("register_hotkey");
    // The table is made in advance with a trigger that aborts each insert. The new hotkey
    // therefore registers successfully and the command fails at the later step, storing it. The
    // trigger's text is what ends up in the error.
    sql("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL, updated_at TEXT NOT "
        "NULL);"
        "CREATE TRIGGER no_writes BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'disk "
        "full'); END;");
    EXPECT_EQ(err("register_hotkey_with_spec", {{"spec", kCtrlAltKJson}}),
              "Failed to save hotkey settings: disk full");
    // The new combination was already running when the store failed, so it has to be released and
    // the old one registered again.
    EXPECT_TRUE(hotkeys.held(kCtrlShiftSpace));
    EXPECT_FALSE(hotkeys.held(kCtrlAltK));
    EXPECT_EQ(ok("get_current_hotkey"), kDefaultJson);
    EXPECT_TRUE(stored_rows().empty());
}

TEST_F(HotkeyCommandTest, PoisonedLocksGiveTheirErrorTexts) {
    // Poisoning is not undone within the test, so the locks are broken one after another, and each
    // group of calls meets the lock it needs first.
    state->hotkey_spec->poison();
    EXPECT_EQ(err("register_hotkey"), "Lock error: poisoned lock: another task failed inside");
    EXPECT_EQ(err("get_current_hotkey"), "Lock error: poisoned lock: another task failed inside");
    EXPECT_EQ(err("register_hotkey_with_spec", {{"spec", kCtrlAltKJson}}),
              "Lock error: poisoned lock: another task failed inside");
    state->hotkey_thread->poison();
    EXPECT_EQ(err("unregister_hotkey"), "Lock error: poisoned lock: another task failed inside");
    // The database lock has its own prefix, "Database lock error", unlike the two hotkey locks
    // above.
    state->db->poison();
    EXPECT_EQ(err("save_settings", {{"hotkey", kCtrlAltKJson}}),
              "Database lock error: poisoned lock: another task failed inside");
    EXPECT_EQ(err("load_settings"),
              "Database lock error: poisoned lock: another task failed inside");
    EXPECT_EQ(hotkeys.listeners_alive(), 0u);
}

TEST_F(HotkeyCommandTest, SaveSettingsStoresWithoutChangingTheCurrentOrRunningHotkey) {
    ok("register_hotkey");
    // This command only writes the row. The argument is named "hotkey" here, but "spec" in
    // register_hotkey_with_spec.
    EXPECT_EQ(ok("save_settings", {{"hotkey", kCtrlAltKJson}}), Json(nullptr));
    EXPECT_EQ(ok("get_current_hotkey"), kDefaultJson);
    EXPECT_TRUE(hotkeys.held(kCtrlShiftSpace));
    EXPECT_EQ(ok("load_settings"), kCtrlAltKJson);
    EXPECT_THAT(log.lines(),
                IsSupersetOf({"=== save_settings command called ===", "Settings saved successfully",
                              "=== load_settings command called ===",
                              "Loaded hotkey settings: HotkeySpec { ctrl: true, "
                              "shift: false, alt: true, vk: 75 }"}));
}

TEST_F(HotkeyCommandTest, LoadSettingsWithoutATableOrRowIsNullAndABadRowIsAnError) {
    EXPECT_EQ(ok("load_settings"), Json(nullptr));
    // Reading must not create the table as a side effect.
    EXPECT_FALSE(has_settings_table());
    sql("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL, updated_at TEXT NOT "
        "NULL)");
    EXPECT_EQ(ok("load_settings"), Json(nullptr));
    EXPECT_THAT(log.lines(), IsSupersetOf({"Settings table doesn't exist, returning None",
                                           "No hotkey settings found, returning None"}));

    // The value is put into the SQL text between single quotes as it stands, so a case must not
    // contain one.
    struct Case {
        const char* value;
        const char* error;
    };
    // The column is where parsing stopped: {"ctrl":true} is 13 characters long, and the missing
    // field is noticed at the closing brace.
    for (const Case& c : {Case{"",
                               "Failed to deserialize hotkey: EOF while parsing a value at "
                               "line 1 column 0"},
                          Case{R"({"ctrl":true})",
                               "Failed to deserialize hotkey: missing field `shift` at line 1 "
                               "column 13"}}) {
        // The key is the primary key, so REPLACE lets each case overwrite the row of the one
        // before.
        sql(fmt::format("INSERT OR REPLACE INTO settings VALUES ('hotkey', '{}', 'x')", c.value));
        EXPECT_EQ(err("load_settings"), c.error) << c.value;
    }
}

}  // namespace
}  // namespace qv::commands

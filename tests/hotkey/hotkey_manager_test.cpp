/*
 * Tests one hotkey registration from request to release, against a fake listener that records each
 * system call as a line of text. A manager holds at most one registration, and its destructor
 * releases it, so the tests control the release with inner scopes. Refusals are scripted on the
 * fake just before the call that should meet them. Results are checked three ways: the returned
 * error, the recorded calls, and the diagnostic events.
 */
#include "hotkey/hotkey_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "base/diag.h"
#include "platform/fake/hotkey_listener.h"

namespace qv::hotkey {
namespace {

using platform::FakeHotkeys;
using ::testing::ElementsAre;

// Ctrl is 0x2 and Shift 0x4, together 0x6; Alt is 0x1, as the 0x3 of Ctrl+Alt in a later test
// shows. 0x20 is the key code of Space.
constexpr FakeHotkeys::Combination kCtrlShiftSpace{0x6, 0x20};

class HotkeyManagerTest : public ::testing::Test {
  protected:
    // Captures down to Debug because the "Registering hotkey" event is sent at that level.
    diag::CapturingReceiver events{diag::Level::Debug};
    FakeHotkeys hotkeys;
    // Declared after the fake that makes it, so it is destroyed first. A manager is a local of the
    // test body and therefore ends before both, which its destructor needs in order to unregister
    // through the listener.
    std::unique_ptr<platform::HotkeyListener> listener = hotkeys.make_listener();
};

TEST_F(HotkeyManagerTest, RegistersTheSpecAsModifierFlagsAndTheKeyCode) {
    {
        // The inner scope ends the manager's life, so the checks after it see what the destructor
        // did.
        HotkeyManager manager(*listener);
        ASSERT_TRUE(manager.register_hotkey(kDefaultHotkey));
        EXPECT_TRUE(manager.registered());
        EXPECT_TRUE(hotkeys.held(kCtrlShiftSpace));
        EXPECT_TRUE(
            events.contains(diag::Level::Debug, "hotkey::windows",
                            "Registering hotkey: Ctrl=true, Shift=true, Alt=false, VK=0x20"));
        EXPECT_TRUE(events.contains(diag::Level::Info, "hotkey::windows",
                                    "Hotkey registered successfully"));
    }
    // Destruction unregisters.
    EXPECT_FALSE(hotkeys.held(kCtrlShiftSpace));
    EXPECT_THAT(hotkeys.calls(), ElementsAre("register 1 0x6 0x20", "unregister 1"));
    EXPECT_TRUE(
        events.contains(diag::Level::Info, "hotkey::windows", "Hotkey unregistered successfully"));
}

TEST_F(HotkeyManagerTest, ModifiersAreTakenAsTheyAreSetEvenNone) {
    struct Case {
        HotkeySpec spec;
        const char* call;
    };
    for (const Case& c : {
             Case{{.ctrl = false, .shift = false, .alt = false, .vk = 0x74}, "register 1 0x0 0x74"},
             Case{{.ctrl = true, .shift = false, .alt = true, .vk = 0x4B}, "register 1 0x3 0x4B"},
             Case{{.ctrl = false, .shift = true, .alt = false, .vk = 0x41}, "register 1 0x4 0x41"},
         }) {
        // The manager of the previous round unregistered when that round ended. Without clearing,
        // front() would still return the first round's register call.
        hotkeys.clear_calls();
        HotkeyManager manager(*listener);
        ASSERT_TRUE(manager.register_hotkey(c.spec)) << c.call;
        EXPECT_EQ(hotkeys.calls().front(), c.call);
    }
}

TEST_F(HotkeyManagerTest, ASecondRegisterIsRefusedWithoutAskingTheSystem) {
    HotkeyManager manager(*listener);
    ASSERT_TRUE(manager.register_hotkey(kDefaultHotkey));
    // Asks for a different combination, so the refusal depends on a registration being held, not
    // on the keys being equal. The call list below still shows one register call and the first
    // combination stays held.
    const auto again =
        manager.register_hotkey({.ctrl = true, .shift = false, .alt = true, .vk = 75});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().display(), "Hotkey already registered");
    EXPECT_EQ(again.error().debug(), "AlreadyRegistered");
    EXPECT_THAT(hotkeys.calls(), ElementsAre("register 1 0x6 0x20"));
    EXPECT_TRUE(hotkeys.held(kCtrlShiftSpace));
}

TEST_F(HotkeyManagerTest, UnregisterWithoutARegistrationAsksNothing) {
    HotkeyManager manager(*listener);
    EXPECT_TRUE(manager.unregister());
    EXPECT_TRUE(hotkeys.calls().empty());
}

// Codes 1409 and 1400 have texts of their own; any other code tried here, even 0, gets the general
// text with the number filled in. The numbered event is written in each case, also where the
// user's text leaves the number out.
TEST_F(HotkeyManagerTest, EachRefusalCodeGivesItsUserText) {
    struct Case {
        std::uint32_t code;
        const char* display;
    };
    const Case cases[] = {
        {1409,
         "Failed to register hotkey: This hotkey combination is already in use by another "
         "application. Try using F-keys (F1-F12) with modifiers, or less common key "
         "combinations."},
        {1400,
         "Failed to register hotkey: Invalid hotkey combination. Make sure to use at least one "
         "modifier key (Ctrl, Shift, or Alt)."},
        {0,
         "Failed to register hotkey: Windows error code: WIN32_ERROR(0). This key combination "
         "may be reserved by the system or another application."},
        {87,
         "Failed to register hotkey: Windows error code: WIN32_ERROR(87). This key combination "
         "may be reserved by the system or another application."},
    };
    for (const Case& c : cases) {
        // A new manager for each code, so a round does not depend on what the one before left
        // behind.
        HotkeyManager manager(*listener);
        hotkeys.refuse_next_register(c.code);
        const auto refused = manager.register_hotkey(kDefaultHotkey);
        ASSERT_FALSE(refused) << c.code;
        EXPECT_EQ(refused.error().display(), c.display);
        EXPECT_FALSE(manager.registered());
        // Events pile up over the rounds; the code in the message is what ties this one to its
        // case.
        EXPECT_TRUE(events.contains(diag::Level::Error, "hotkey::windows",
                                    fmt::format("Failed to register hotkey, error code: "
                                                "WIN32_ERROR({})",
                                                c.code)));
    }
    // Taken by another program: the listener's own answer, not a scripted one.
    hotkeys.take(kCtrlShiftSpace);
    HotkeyManager manager(*listener);
    const auto taken = manager.register_hotkey(kDefaultHotkey);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().display(), cases[0].display);
    // The debug form names the kind of error and quotes the bare reason, without the "Failed to
    // register hotkey: " lead of the display form.
    EXPECT_EQ(taken.error().debug(),
              "RegistrationFailed(\"This hotkey combination is already in use by another "
              "application. Try using F-keys (F1-F12) with modifiers, or less common key "
              "combinations.\")");
}

TEST_F(HotkeyManagerTest, ARefusedUnregisterKeepsTheRegistrationAndIsOnlyReportedOnDestruction) {
    {
        HotkeyManager manager(*listener);
        ASSERT_TRUE(manager.register_hotkey(kDefaultHotkey));
        hotkeys.refuse_next_unregister(5);
        const auto refused = manager.unregister();
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().display(),
                  "Windows API error: Unregister failed with error code: WIN32_ERROR(5)");
        EXPECT_EQ(refused.error().debug(),
                  "WindowsApi(\"Unregister failed with error code: WIN32_ERROR(5)\")");
        // Still registered after the refusal, so the destructor tries once more.
        EXPECT_TRUE(manager.registered());
        EXPECT_TRUE(events.contains(diag::Level::Error, "hotkey::windows",
                                    "Failed to unregister hotkey, error code: WIN32_ERROR(5)"));
        // Makes the destructor's attempt fail as well. A destructor cannot return the error, so it
        // is written as an event; code 6 instead of 5 tells that event from the earlier one.
        hotkeys.refuse_next_unregister(6);
    }
    EXPECT_TRUE(events.contains(diag::Level::Error, "hotkey::windows",
                                "Failed to unregister hotkey during drop: Windows API error: "
                                "Unregister failed with error code: WIN32_ERROR(6)"));
}

}  // namespace
}  // namespace qv::hotkey

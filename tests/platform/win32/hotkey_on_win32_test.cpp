// The hotkey component over the Win32 hotkey listener.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "hotkey/hotkey_manager.h"
#include "hotkey/hotkey_thread.h"
#include "platform/win32/hotkey_listener.h"
#include "send_keys.h"

namespace qv::hotkey {
namespace {

constexpr std::uint16_t kVkF10 = 0x79;
const HotkeySpec kCtrlShiftF10{.ctrl = true, .shift = true, .alt = false, .vk = kVkF10};

// Follows a refusal up through HotkeyManager: the listener's error must come out as the text shown
// to the user.
TEST(HotkeyOnWin32, ACombinationHeldByOneThreadIsRefusedToAnotherWithTheInUseText) {
    platform::Win32HotkeyListeners listeners;
    auto listener = listeners.make_listener();
    HotkeyManager owner(*listener);
    ASSERT_TRUE(owner.register_hotkey(kCtrlShiftF10));

    // Stays empty if the second registration wrongly succeeds, so the comparison fails in that
    // case too.
    std::string refusal;
    std::thread([&] {
        auto other_listener = listeners.make_listener();
        HotkeyManager other(*other_listener);
        const auto result = other.register_hotkey(kCtrlShiftF10);
        if (!result) refusal = result.error().display();
    }).join();
    EXPECT_EQ(refusal,
              "Failed to register hotkey: This hotkey combination is already in use by another "
              "application. Try using F-keys (F1-F12) with modifiers, or less common key "
              "combinations.");
}

TEST(HotkeyOnWin32, APressFromSendInputReachesTheHotkeyThread) {
    platform::Win32HotkeyListeners listeners;
    // Shared ownership lets the test and the hotkey thread both hold the flag, whichever lets go
    // first.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    // Atomic because the callback counts on the hotkey thread while this one polls.
    std::atomic<int> presses{0};
    auto thread =
        spawn_hotkey_thread(listeners, stop, kCtrlShiftF10, [&](std::uint32_t) { ++presses; });
    ASSERT_TRUE(thread) << thread.error();

    ASSERT_TRUE(qv::testing::press_combination({VK_CONTROL, VK_SHIFT, kVkF10}));
    // Polls up to 300 times 10 ms, about 3 s, and leaves at the first press.
    for (int i = 0; i < 300 && presses == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The flag must be raised before the thread is finished, as it is what asks the thread to
    // stop.
    stop->store(true);
    finish_hotkey_thread(std::move(*thread));
    EXPECT_EQ(presses, 1);
}

}  // namespace
}  // namespace qv::hotkey

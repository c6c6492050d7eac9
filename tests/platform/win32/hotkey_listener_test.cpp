/*
 * Checks the Win32 hotkey listener against the real system: which registrations are refused, what
 * arrives through the message queue, and when a combination becomes free again. The tests share F9
 * combinations, which works because a listener gives up its registrations when it goes. Threads
 * are joined before the test reads what they wrote, so the captured variables need no lock.
 */
#include "platform/win32/hotkey_listener.h"

#include <gtest/gtest.h>

#include <thread>

#include "send_keys.h"

namespace qv::platform {
namespace {

constexpr std::uint32_t kVkF9 = 0x78;

// Takes messages off `listener`'s queue, dispatching the others, until one is `wanted` (up to 3 s).
std::optional<QueuedMessage> next_message(HotkeyListener& listener, std::uint32_t wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < deadline) {
        // The queue is emptied before each sleep, and the deadline is looked at only between these
        // passes. The wanted message is returned without being dispatched.
        while (auto message = listener.peek_message()) {
            if (message->message == wanted) return message;
            listener.dispatch_message();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

// Both threads use id 1, so the refusal comes from the combination and not from a repeated id.
TEST(Win32HotkeyListener, ACombinationTakenByOneThreadIsRefusedToAnotherWith1409) {
    Win32HotkeyListeners listeners;
    auto owner = listeners.make_listener();
    ASSERT_TRUE(owner->register_hotkey(1, kModControl | kModShift, kVkF9));

    // Stays 0 if the second registration wrongly succeeds, which fails the comparison below.
    std::uint32_t refused_with = 0;
    bool registered_after_release = false;
    std::thread other([&] {
        // Made on the thread that uses it, because Win32 ties a hotkey to the thread that
        // registered it.
        auto listener = listeners.make_listener();
        if (listener->register_hotkey(1, kModControl | kModShift, kVkF9)) return;
        refused_with = listener->last_error();
    });
    other.join();
    EXPECT_EQ(refused_with, kErrorHotkeyAlreadyRegistered);

    ASSERT_TRUE(owner->unregister_hotkey(1));
    std::thread again([&] {
        auto listener = listeners.make_listener();
        registered_after_release = listener->register_hotkey(1, kModControl | kModShift, kVkF9);
    });
    again.join();
    EXPECT_TRUE(registered_after_release);
}

TEST(Win32HotkeyListener, AnIdInUseIsRefusedAndOneNotHeldCannotBeUnregistered) {
    auto listener = Win32HotkeyListeners().make_listener();
    ASSERT_TRUE(listener->register_hotkey(2, kModControl | kModShift, kVkF9));
    // The modifiers differ from the held combination, so it is the repeated id 2 that is refused,
    // with the same error as a taken combination.
    EXPECT_FALSE(listener->register_hotkey(2, kModAlt, kVkF9));
    EXPECT_EQ(listener->last_error(), kErrorHotkeyAlreadyRegistered);
    EXPECT_FALSE(listener->unregister_hotkey(7));
    EXPECT_EQ(listener->last_error(), kErrorHotkeyNotRegistered);
}

TEST(Win32HotkeyListener, ThePressedCombinationArrivesAsAHotkeyMessage) {
    auto listener = Win32HotkeyListeners().make_listener();
    ASSERT_TRUE(listener->register_hotkey(3, kModControl | kModShift, kVkF9));
    ASSERT_TRUE(qv::testing::press_combination({VK_CONTROL, VK_SHIFT, kVkF9}));
    const auto message = next_message(*listener, kWmHotkey);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->hotkey_id, 3);
}

TEST(Win32HotkeyListener, AQuitPostedFromAnotherThreadComesOutOfTheQueue) {
    auto listener = Win32HotkeyListeners().make_listener();
    // Joined at once, so the quit is already posted when this thread starts to look for it.
    std::thread([&] { listener->post_quit(); }).join();
    EXPECT_TRUE(next_message(*listener, kWmQuit));
}

// Windows also frees a thread's hotkeys when the thread ends. Here the registering thread lives
// on, so a success elsewhere shows that destroying the listener was enough.
TEST(Win32HotkeyListener, RegistrationsEndWithTheListener) {
    Win32HotkeyListeners listeners;
    auto listener = listeners.make_listener();
    ASSERT_TRUE(listener->register_hotkey(1, kModAlt | kModShift, kVkF9));
    listener.reset();  // on the registering thread, which lives on
    bool registered_elsewhere = false;
    std::thread([&] {
        registered_elsewhere =
            listeners.make_listener()->register_hotkey(1, kModAlt | kModShift, kVkF9);
    }).join();
    EXPECT_TRUE(registered_elsewhere);
}

}  // namespace
}  // namespace qv::platform

/*
 * Runs the hotkey loop on a real thread against a fake system and follows it from start to end.
 * Spawning hands over the listener source, a shared stop flag, the hotkey and a press callback,
 * then waits a limited time for the thread to report its registration. The loop ends by the stop
 * flag, a quit message or an exception from the callback, and in each case the hotkey must be
 * released. Presses arrive on the hotkey thread, so the tests read them under a lock and wait for
 * them by polling.
 */
#include "hotkey/hotkey_thread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <vector>

#include "log_lines.h"
#include "platform/fake/hotkey_listener.h"

namespace qv::hotkey {
namespace {

using namespace std::chrono_literals;
using platform::FakeHotkeys;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;

constexpr FakeHotkeys::Combination kCtrlShiftSpace{0x6, 0x20};

class HotkeyThreadTest : public ::testing::Test {
  protected:
    // The callback goes through the fixture and looks up on_press at the time of the press. A test
    // that wants another handler sets it before spawning, as the thread reads it without a lock.
    std::expected<HotkeyThread, std::string> spawn(std::chrono::milliseconds wait = kReportWait) {
        return spawn_hotkey_thread(
            hotkeys, stop, kDefaultHotkey, [this](std::uint32_t time) { on_press(time); }, wait);
    }
    // The flag is set before finishing, since finishing waits for the thread and the loop would
    // otherwise have no reason to end.
    void stop_and_finish(HotkeyThread thread) {
        stop->store(true);
        finish_hotkey_thread(std::move(thread));
    }
    std::vector<std::uint32_t> presses() {
        std::lock_guard lock(mutex);
        return press_times;
    }
    // Polls up to 500 times with 10 ms between, so about 5 seconds before it gives up. It returns
    // as soon as enough presses are there.
    bool wait_for_presses(std::size_t count) {
        for (int i = 0; i < 500; ++i) {
            if (presses().size() >= count) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    std::function<void(std::uint32_t)> on_press = [this](std::uint32_t time) {
        std::lock_guard lock(mutex);
        press_times.push_back(time);
    };
    qv::testing::LogLines log;
    FakeHotkeys hotkeys;
    // Starts as true so that a test can see the spawn clear it.
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(true);
    std::mutex mutex;
    std::vector<std::uint32_t> press_times;
};

TEST_F(HotkeyThreadTest, RegistersOnItsOwnThreadHandlesEveryPressAndUnregistersOnStop) {
    auto thread = spawn();
    ASSERT_TRUE(thread) << thread.error();
    EXPECT_FALSE(stop->load());  // cleared by the start
    EXPECT_TRUE(hotkeys.held(kCtrlShiftSpace));

    // A held key repeats: each repeat is a press of its own.
    for (std::uint32_t time : {100u, 130u, 160u}) ASSERT_TRUE(hotkeys.press(kCtrlShiftSpace, time));
    // The presses are handled on the other thread, so the list may still be short when press()
    // returns.
    ASSERT_TRUE(wait_for_presses(3));
    EXPECT_THAT(presses(), ElementsAre(100u, 130u, 160u));

    stop_and_finish(std::move(*thread));
    EXPECT_FALSE(hotkeys.held(kCtrlShiftSpace));
    // The fake notes use from a wrong thread, which is why the listener has to be created inside
    // the hotkey thread and not handed to it.
    EXPECT_FALSE(hotkeys.misused());  // made, used and released on the hotkey thread only
    EXPECT_THAT(hotkeys.calls(), ElementsAre("register 1 0x6 0x20", "dispatch 0x312",
                                             "dispatch 0x312", "dispatch 0x312", "unregister 1"));
    EXPECT_THAT(log.lines(),
                ElementsAre("Hotkey thread: registering ctrl=true, shift=true, alt=false, vk=0x20",
                            "Stop flag detected, exiting hotkey thread", "Hotkey thread exiting...",
                            "Hotkey thread finished successfully"));
}

TEST_F(HotkeyThreadTest, ARefusalIsReturnedOnceTheThreadHasEnded) {
    hotkeys.take(kCtrlShiftSpace);
    auto thread = spawn();
    ASSERT_FALSE(thread);
    EXPECT_EQ(thread.error(),
              "Failed to register hotkey: This hotkey combination is already in use by another "
              "application. Try using F-keys (F1-F12) with modifiers, or less common key "
              "combinations.");
    // No waiting before this check: spawn joins the failed thread before it returns the error.
    EXPECT_EQ(hotkeys.listeners_alive(), 0u);
}

TEST_F(HotkeyThreadTest, ALateReportTimesOutAfterTheThreadHasEndedAndReleasedTheHotkey) {
    // Registration takes 300 ms and the spawn waits 50 ms for it, so the report comes too late.
    // The spawn then sets the stop flag and still waits for the thread to end, which is why no
    // listener is alive right after it returns.
    hotkeys.delay_registrations(300ms);
    auto thread = spawn(50ms);
    ASSERT_FALSE(thread);
    EXPECT_EQ(thread.error(), "Timed out waiting for the hotkey to register");
    EXPECT_TRUE(stop->load());
    // It registered late, saw the stop flag and unregistered on its way out.
    EXPECT_EQ(hotkeys.listeners_alive(), 0u);
    EXPECT_FALSE(hotkeys.held(kCtrlShiftSpace));
    EXPECT_THAT(hotkeys.calls(), ElementsAre("register 1 0x6 0x20", "unregister 1"));
}

TEST_F(HotkeyThreadTest, AQuitEndsTheLoopAndTheEndedThreadStillJoins) {
    auto thread = spawn();
    ASSERT_TRUE(thread);
    // Posted before the quit, so it is dispatched first and appears between the register and
    // unregister calls.
    hotkeys.post(0x0113);  // a timer message: dispatched, not a press
    hotkeys.post_quit();
    // The stop flag is still false here, so it is the quit that ends the loop. Finishing
    // afterwards meets a thread that has already ended.
    ASSERT_TRUE(hotkeys.wait_for_listeners(0, 30s));
    EXPECT_FALSE(hotkeys.held(kCtrlShiftSpace));
    EXPECT_TRUE(presses().empty());

    finish_hotkey_thread(std::move(*thread));
    EXPECT_THAT(hotkeys.calls(),
                ElementsAre("register 1 0x6 0x20", "dispatch 0x113", "unregister 1"));
    EXPECT_THAT(log.lines(),
                IsSupersetOf({"WM_QUIT received, exiting hotkey thread", "Hotkey thread exiting...",
                              "Hotkey thread finished successfully"}));
}

// The exception ends the loop, and the listener is gone and the hotkey free before anyone joins.
// The failure becomes visible in the log when finish_hotkey_thread() joins.
TEST_F(HotkeyThreadTest, APressThatFailsEndsTheThreadAsPanickedWithTheHotkeyReleased) {
    on_press = [](std::uint32_t) { throw std::runtime_error("broken press"); };
    auto thread = spawn();
    ASSERT_TRUE(thread);
    ASSERT_TRUE(hotkeys.press(kCtrlShiftSpace));
    ASSERT_TRUE(hotkeys.wait_for_listeners(0, 30s));
    EXPECT_FALSE(hotkeys.held(kCtrlShiftSpace));

    finish_hotkey_thread(std::move(*thread));
    EXPECT_EQ(log.lines().back(), "Hotkey thread panicked while shutting down");
}

TEST_F(HotkeyThreadTest, ADroppedHandleLeavesTheThreadRunning) {
    auto thread = spawn();
    // The moved handle dies at the closing brace without stopping or joining the thread.
    ASSERT_TRUE(thread);
    { HotkeyThread dropped = std::move(*thread); }
    ASSERT_TRUE(hotkeys.press(kCtrlShiftSpace, 7));
    ASSERT_TRUE(wait_for_presses(1));
    stop->store(true);
    // With the handle gone nothing can join the thread, and it uses members of this fixture. The
    // test must wait for the listener to go before the fixture is destroyed; the shared stop flag
    // is the way left to end the loop.
    ASSERT_TRUE(hotkeys.wait_for_listeners(0, 30s));
}

}  // namespace
}  // namespace qv::hotkey

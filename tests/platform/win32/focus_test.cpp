/*
 * Runs Win32Focus against real windows on the desktop, comparing its answers with the handles of
 * windows each test creates. Tests about the foreground first bring a known window to front, so a
 * result cannot come from whatever was in front before.
 */
#include "platform/win32/focus.h"

#include <gtest/gtest.h>

#include "test_window.h"

namespace qv::platform {
namespace {

using qv::testing::pump_until;
using qv::testing::TestWindow;

NativeWindow handle(HWND window) { return reinterpret_cast<NativeWindow>(window); }

TEST(Win32Focus, FollowsTheForegroundWindowBetweenTwoWindows) {
    Win32Focus focus;
    TestWindow first(L"Edit"), second(L"Edit");
    ASSERT_TRUE(first.bring_to_front());
    EXPECT_EQ(focus.foreground_window(), handle(first.top()));

    ASSERT_TRUE(second.bring_to_front());
    EXPECT_EQ(focus.foreground_window(), handle(second.top()));
}

TEST(Win32Focus, SettingTheForegroundWindowBringsItToFront) {
    Win32Focus focus;
    TestWindow first(L"Edit"), second(L"Edit");
    ASSERT_TRUE(second.bring_to_front());
    EXPECT_TRUE(focus.set_foreground_window(handle(first.top())));
    // Polled while messages are pumped, since the change may not be visible as soon as the call
    // returns.
    EXPECT_TRUE(pump_until([&] { return focus.foreground_window() == handle(first.top()); }));
    EXPECT_FALSE(focus.set_foreground_window(0));
}

TEST(Win32Focus, AChildControlIsTheSameWindowAsItsTopLevelWindow) {
    Win32Focus focus;
    TestWindow first(L"Edit"), second(L"Edit");
    EXPECT_TRUE(focus.is_same_window(handle(first.control()), handle(first.top())));
    EXPECT_TRUE(focus.is_same_window(handle(first.top()), handle(first.top())));
    // Both windows hold an Edit control, so a match by class alone would fail here.
    EXPECT_FALSE(focus.is_same_window(handle(first.control()), handle(second.top())));
}

TEST(Win32Focus, ADestroyedWindowNoLongerExists) {
    Win32Focus focus;
    TestWindow window(L"Edit");
    // Kept from before the destruction, so the later checks ask about a handle that was once
    // valid.
    const NativeWindow top = handle(window.top());
    EXPECT_TRUE(focus.window_exists(top));
    window.destroy();
    EXPECT_FALSE(focus.window_exists(top));
    EXPECT_FALSE(focus.window_exists(0));
    EXPECT_FALSE(focus.is_same_window(top, handle(GetDesktopWindow())));
}

}  // namespace
}  // namespace qv::platform

// GoogleTest first: Xlib's macros (None, Bool, Status) would break its headers.
// clang-format off
#include <gtest/gtest.h>
#include "platform/x11/x11_error_trap.h"
// clang-format on

#include "platform/test_display.h"

namespace qv::platform {
namespace {

using testing::TestDisplay;

// A window id no client made.
constexpr Window kNoWindow = 0x3fffff0;

TEST(X11ReplyTrap, CountsTheErrorsOfItsOwnRequestsOnly) {
    TestDisplay display(TestDisplay::Manager::Absent);
    ASSERT_FALSE(display.name().empty()) << display.error();
    Display* x = XOpenDisplay(display.name().c_str());
    ASSERT_NE(x, nullptr);
    XWindowAttributes attributes;
    // Sent before the trap and not yet answered: its error arrives while the trap waits.
    XMapWindow(x, kNoWindow);
    {
        X11ReplyTrap trap(x);
        EXPECT_NE(XGetWindowAttributes(x, DefaultRootWindow(x), &attributes), 0);
        EXPECT_FALSE(trap.failed());
    }
    {
        X11ReplyTrap trap(x);
        EXPECT_EQ(XGetWindowAttributes(x, kNoWindow, &attributes), 0);
        EXPECT_TRUE(trap.failed());
    }
    {
        X11ErrorTrap trap(x);
        XMapWindow(x, kNoWindow);
        EXPECT_TRUE(trap.failed());
    }
    XCloseDisplay(x);
}

}  // namespace
}  // namespace qv::platform

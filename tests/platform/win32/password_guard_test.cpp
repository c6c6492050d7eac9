/*
 * Puts the focus on controls of several classes, one window at a time, and checks what the guard
 * reports about each. Expected values come from the table that also creates the controls.
 */
#include "platform/win32/password_guard.h"

#include <gtest/gtest.h>

#include "test_window.h"

namespace qv::platform {
namespace {

using qv::testing::TestWindow;

constexpr std::uint32_t kEsPassword = 0x20;

struct ControlCase {
    const wchar_t* window_class;
    DWORD style;
    const char* class_name;
};

TEST(Win32PasswordGuard, ReportsTheFocusedControlsClassAndStyle) {
    const ControlCase cases[] = {
        {L"Edit", ES_PASSWORD, "Edit"},
        {L"Edit", 0, "Edit"},
        {L"RichEdit20W", ES_PASSWORD, "RichEdit20W"},
        {L"Button", 0, "Button"},
    };
    Win32PasswordGuard guard;
    for (const ControlCase& c : cases) {
        TestWindow window(c.window_class, c.style);
        ASSERT_TRUE(window.bring_to_front()) << c.class_name;
        const auto control = guard.focused_control();
        ASSERT_TRUE(control) << c.class_name;
        EXPECT_EQ(control->class_name, c.class_name);
        // Only this bit is compared, since TestWindow adds further style bits such as WS_CHILD.
        EXPECT_EQ(control->style & kEsPassword, c.style & kEsPassword) << c.class_name;
        // False for the password rows too: there the style bit carries the fact.
        EXPECT_FALSE(control->is_password);
    }
}

}  // namespace
}  // namespace qv::platform

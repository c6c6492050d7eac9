/*
 * Sends key events through the Win32 backend and looks at what a real Edit control makes of them.
 * Keys go to whatever has the focus, so the tests that type first bring their own window to the
 * front, then process messages until the text appears. The count returned by send is compared with
 * the number of events passed.
 */
#include "platform/win32/key_input.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/typed_events.h"
#include "platform/win32/clipboard.h"
#include "test_window.h"

namespace qv::platform {
namespace {

using qv::testing::pump_until;
using qv::testing::TestWindow;
using qv::testing::typed;

constexpr std::uint16_t kVkControl = 0x11, kVkV = 0x56;

TEST(Win32KeyInput, UnicodeUnitsTypeTheTextIntoAnEditControl) {
    TestWindow window(L"Edit");
    ASSERT_TRUE(window.bring_to_front());
    const std::u16string text = u"a\U0001F600\u00E9";  // the emoji as a surrogate pair
    const auto events = typed(text);
    ASSERT_EQ(Win32KeyInput().send(events), events.size());
    // wchar_t is 16 bits on Windows, so the units copy one to one: 1 + 2 + 1 = 4.
    const std::wstring expected(text.begin(), text.end());
    EXPECT_TRUE(pump_until([&] { return window.text() == expected; }))
        << "got " << window.text().size() << " units";
}

TEST(Win32KeyInput, CtrlVPastesTheClipboardIntoAnEditControl) {
    Win32Clipboard clipboard;
    ASSERT_TRUE(clipboard.write_text("pasted \xC3\xA0 \xF0\x9F\x98\x80"));
    TestWindow window(L"Edit");
    ASSERT_TRUE(window.bring_to_front());
    // The last field marks a release. V goes down and up while Ctrl is held, otherwise the control
    // would see a plain V.
    const KeyEvent paste[] = {{KeyEvent::Kind::kVirtualKey, kVkControl, false},
                              {KeyEvent::Kind::kVirtualKey, kVkV, false},
                              {KeyEvent::Kind::kVirtualKey, kVkV, true},
                              {KeyEvent::Kind::kVirtualKey, kVkControl, true}};
    ASSERT_EQ(Win32KeyInput().send(paste), std::size(paste));
    EXPECT_TRUE(pump_until([&] { return window.text() == L"pasted \u00E0 \U0001F600"; }));
}

TEST(Win32KeyInput, AnEmptySequenceSendsNothing) { EXPECT_EQ(Win32KeyInput().send({}), 0u); }

}  // namespace
}  // namespace qv::platform

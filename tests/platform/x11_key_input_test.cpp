#include "platform/x11/key_input.h"

// GoogleTest first: Xlib's macros (None, Bool, Status) would break its headers.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "child_process.h"
#include "platform/keyboard_layout.h"
#include "platform/test_display.h"
#include "platform/typed_events.h"

namespace qv::platform {
namespace {

using namespace std::chrono_literals;
using testing::Layout;
using testing::TestDisplay;
using testing::typed;

// A focused window of another client that reads its key presses as such a client does, on a
// thread of its own, refreshing its keyboard map when told it changed.
class KeyReceiver {
  public:
    struct Press {
        KeySym sym;
        unsigned state;
        bool operator==(const Press&) const = default;
    };

    explicit KeyReceiver(const std::string& name) : display_(XOpenDisplay(name.c_str())) {
        window_ =
            XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 100, 100, 0, 0, 0);
        XSelectInput(display_, window_, KeyPressMask);
        XMapWindow(display_, window_);
        XSync(display_, False);
        XSetInputFocus(display_, window_, RevertToNone, CurrentTime);
        XSync(display_, False);
        thread_ = std::thread([this] { run(); });
    }
    ~KeyReceiver() {
        stop_ = true;
        thread_.join();
        XCloseDisplay(display_);
    }

    // The presses received once `count` have come (or after 30 s).
    std::vector<Press> presses(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard lock(mutex_);
                if (presses_.size() >= count) break;
            }
            std::this_thread::sleep_for(5ms);
        }
        std::this_thread::sleep_for(50ms);  // and nothing more
        std::lock_guard lock(mutex_);
        return presses_;
    }

  private:
    void run() {
        while (!stop_) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
                if (event.type != KeyPress) continue;
                KeySym sym = NoSymbol;
                char text[16];
                XLookupString(&event.xkey, text, sizeof text, &sym, nullptr);
                std::lock_guard lock(mutex_);
                // The modifiers; the group the state also holds is the sender's affair.
                presses_.push_back({sym, event.xkey.state & 0xFF});
            }
            std::this_thread::sleep_for(1ms);
        }
    }

    Display* display_;
    Window window_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Press> presses_;
    std::thread thread_;
};

std::vector<KeySym> keyboard_map(Display* display) {
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(display, &min, &max);
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(min), max - min + 1, &per);
    std::vector<KeySym> syms(map, map + (max - min + 1) * per);
    XFree(map);
    return syms;
}

class X11KeyInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(display.name().empty()) << display.error();
        auto opened = open_x11_key_input(display.name().c_str());
        ASSERT_TRUE(opened) << opened.error();
        keys = std::move(*opened);
        observer = XOpenDisplay(display.name().c_str());
        ASSERT_NE(observer, nullptr);
    }
    void TearDown() override {
        if (observer) XCloseDisplay(observer);
    }

    TestDisplay display{TestDisplay::Manager::Absent};
    std::unique_ptr<KeyInput> keys;
    Display* observer = nullptr;
};

// The characters the presses give, as the program reads them from their symbols.
std::u32string characters_of(const std::vector<KeyReceiver::Press>& presses) {
    std::u32string text;
    for (const auto& press : presses) text += static_cast<char32_t>(xkb_keysym_to_utf32(press.sym));
    return text;
}

std::u16string utf16_of(std::u32string_view text) {
    std::u16string units;
    for (char32_t c : text) {
        if (c < 0x10000) {
            units += static_cast<char16_t>(c);
        } else {
            units += static_cast<char16_t>(0xd800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xdc00 + ((c - 0x10000) & 0x3ff));
        }
    }
    return units;
}

TEST_F(X11KeyInputTest, TypesAnyCharacterAndLeavesTheKeyboardMapAsItWas) {
    KeyReceiver receiver(display.name());
    const auto map_before = keyboard_map(observer);
    // More distinct characters than there are spare keys, with repeats across the rebinding.
    const std::u32string text = U"aÉé€😀\t\rZßœΩЖ中éñüåøćčšžł€✓É";
    const auto events = typed(utf16_of(text));
    EXPECT_EQ(keys->send(events), events.size());
    const auto presses = receiver.presses(text.size());
    EXPECT_EQ(characters_of(presses), text);
    for (const auto& press : presses) EXPECT_EQ(press.state, 0u) << press.sym;
    EXPECT_TRUE(testing::eventually([&] { return keyboard_map(observer) == map_before; }));
}

TEST_F(X11KeyInputTest, SendsVirtualKeysWithHeldModifiersLiftedAndPutBack) {
    KeyReceiver receiver(display.name());
    const KeyCode shift = XKeysymToKeycode(observer, XK_Shift_L);
    XTestFakeKeyEvent(observer, shift, True, CurrentTime);
    XSync(observer, False);

    const std::vector<KeyEvent> ctrl_v{{KeyEvent::Kind::kVirtualKey, 0x11, false},
                                       {KeyEvent::Kind::kVirtualKey, 'V', false},
                                       {KeyEvent::Kind::kVirtualKey, 'V', true},
                                       {KeyEvent::Kind::kVirtualKey, 0x11, true}};
    EXPECT_EQ(keys->send(ctrl_v), 4u);
    // The user's Shift, then Ctrl and V without it, then Shift pressed again.
    const auto presses = receiver.presses(4);
    ASSERT_EQ(presses.size(), 4u);
    EXPECT_EQ(presses[1].sym, XK_Control_L);
    EXPECT_EQ(presses[1].state, 0u);
    EXPECT_EQ(presses[2], (KeyReceiver::Press{XK_v, ControlMask}));
    EXPECT_EQ(presses[3].sym, XK_Shift_L);

    char down[32];
    XQueryKeymap(observer, down);
    EXPECT_TRUE(down[shift / 8] & (1 << (shift % 8)));  // held again
    XTestFakeKeyEvent(observer, shift, False, CurrentTime);
    XSync(observer, False);
}

// Another synthetic client (the one that pressed Enter to pick the prompt, say) may still hold a
// key that the text is about to type; a press of a key already down counts only as a repeat.
TEST_F(X11KeyInputTest, TypesAKeyThatAnotherClientStillHolds) {
    KeyReceiver receiver(display.name());
    const KeyCode enter = XKeysymToKeycode(observer, XK_Return);
    XTestFakeKeyEvent(observer, enter, True, CurrentTime);
    XSync(observer, False);
    const auto before = receiver.presses(1).size();  // the held key's own press

    const auto events = typed(u"a\rb\r");
    EXPECT_EQ(keys->send(events), events.size());
    const std::vector<KeyReceiver::Press> expected{
        {XK_Return, 0}, {XK_a, 0}, {XK_Return, 0}, {XK_b, 0}, {XK_Return, 0}};
    EXPECT_EQ(before, 1u);
    EXPECT_EQ(receiver.presses(expected.size()), expected);

    char down[32];
    XQueryKeymap(observer, down);
    EXPECT_FALSE(down[enter / 8] & (1 << (enter % 8)));  // left up, as the text leaves it
}

// A key the events pressed is let go when the send stops before its release: held, it would
// turn the user's next keys into shortcuts.
TEST_F(X11KeyInputTest, StopsAtAVirtualKeyWithoutAKeyAndLeavesNoKeyDown) {
    using enum KeyEvent::Kind;
    const std::vector<KeyEvent> events{{kVirtualKey, 0x11, false}, {kVirtualKey, 0x10, false},
                                       {kVirtualKey, 'A', false},  {kVirtualKey, 'A', true},
                                       {kVirtualKey, 0xE8, false}, {kVirtualKey, 0xE8, true},
                                       {kVirtualKey, 0x10, true},  {kVirtualKey, 0x11, true}};
    EXPECT_EQ(keys->send(events), 4u);
    EXPECT_TRUE(testing::eventually([&] { return !testing::any_key_down(observer); }))
        << "a key stayed down";
    EXPECT_EQ(keys->send({}), 0u);
}

// What the cases type: Latin, Cyrillic and what neither layout has, with a line break and a tab.
const std::u32string kLayoutText = U"Zeile 1\rПривет, мир — ü 😀\tEnd";

// Each character is what the program reads from its key event, in whichever group it looks.
TEST_F(X11KeyInputTest, TypesExactlyWhateverTheLayoutAndItsActiveGroupAndKeepsTheGroup) {
    for (const Layout& layout : testing::kLayouts) {
        SCOPED_TRACE(layout.name());
        ASSERT_TRUE(testing::use_layout(observer, display.name(), layout));
        KeyReceiver receiver(display.name());
        const auto map_before = keyboard_map(observer);
        const auto events = typed(utf16_of(kLayoutText));
        EXPECT_EQ(keys->send(events), events.size());
        EXPECT_EQ(characters_of(receiver.presses(kLayoutText.size())), kLayoutText);
        EXPECT_EQ(testing::active_group(observer), layout.group);
        EXPECT_TRUE(testing::eventually([&] { return keyboard_map(observer) == map_before; }));
    }
}

// What the layout's groups have keys for without a modifier goes on those keys, the group switched
// for each: the keyboard map is never changed for it (each change costs every client a fresh map,
// and a busy client that looks a rebound key up late reads the wrong character).
TEST_F(X11KeyInputTest, TypesWhatTheLayoutHasOnItsOwnKeysWithoutChangingTheMap) {
    const std::vector<std::pair<Layout, std::u32string>> cases{
        {{"ru", 0}, U"привет мир 1"},
        {{"us,ru", 0}, U"zeile привет мир 1"},
        {{"us,ru", 1}, U"zeile привет мир 1"},
        {{"ru,us", 0}, U"zeile привет мир 1"},
    };
    for (const auto& [layout, text] : cases) {
        SCOPED_TRACE(layout.name());
        ASSERT_TRUE(testing::use_layout(observer, display.name(), layout));
        KeyReceiver receiver(display.name());
        const auto map_before = keyboard_map(observer);
        const auto events = typed(utf16_of(text));
        EXPECT_EQ(keys->send(events), events.size());
        EXPECT_EQ(keyboard_map(observer), map_before);
        EXPECT_EQ(characters_of(receiver.presses(text.size())), text);
        EXPECT_EQ(testing::active_group(observer), layout.group);
    }
}

// The paste keys arrive as the program binds them: Ctrl and the key that gives v (C-y for Emacs,
// which reads the symbol of the active group only), also where no group has Latin letters; the
// group is the user's again after, and no key is left down.
TEST_F(X11KeyInputTest, PasteKeysArriveAsTheirLatinSymbolsWhateverTheLayoutAndItsActiveGroup) {
    struct Chord {
        std::vector<std::uint16_t> held;
        std::uint16_t key;
        KeyReceiver::Press expected;
    };
    const std::vector<Chord> chords{
        {{0x11}, 'V', {XK_v, ControlMask}},
        {{0x11, 0x10}, 'V', {XK_v, ControlMask | ShiftMask}},
        {{0x11}, 'Y', {XK_y, ControlMask}},
        {{0x10}, 0x2D, {XK_Insert, ShiftMask}},
    };
    for (const Layout& layout : testing::kLayouts) {
        SCOPED_TRACE(layout.name());
        ASSERT_TRUE(testing::use_layout(observer, display.name(), layout));
        for (const Chord& chord : chords) {
            SCOPED_TRACE(XKeysymToString(chord.expected.sym));
            KeyReceiver receiver(display.name());
            std::vector<KeyEvent> events;
            for (std::uint16_t vk : chord.held) events.push_back({KeyEvent::Kind::kVirtualKey, vk});
            events.push_back({KeyEvent::Kind::kVirtualKey, chord.key, false});
            events.push_back({KeyEvent::Kind::kVirtualKey, chord.key, true});
            for (auto it = chord.held.rbegin(); it != chord.held.rend(); ++it) {
                events.push_back({KeyEvent::Kind::kVirtualKey, *it, true});
            }
            ASSERT_EQ(keys->send(events), events.size());
            const auto presses = receiver.presses(chord.held.size() + 1);
            ASSERT_EQ(presses.size(), chord.held.size() + 1);
            KeySym lower = NoSymbol, upper = NoSymbol;
            XConvertCase(presses.back().sym, &lower, &upper);
            EXPECT_EQ((KeyReceiver::Press{lower, presses.back().state}), chord.expected);
            EXPECT_EQ(testing::active_group(observer), layout.group);
            EXPECT_FALSE(testing::any_key_down(observer));
        }
    }
}

}  // namespace
}  // namespace qv::platform

#include "platform/x11/key_input.h"

// GoogleTest first: Xlib's macros (None, Bool, Status) would break its headers.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "child_process.h"
#include "platform/test_display.h"
#include "platform/typed_events.h"

namespace qv::platform {
namespace {

using namespace std::chrono_literals;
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
                presses_.push_back({sym, event.xkey.state});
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

TEST_F(X11KeyInputTest, TypesAnyCharacterAndLeavesTheKeyboardMapAsItWas) {
    KeyReceiver receiver(display.name());
    const auto map_before = keyboard_map(observer);
    // More distinct characters than there are spare keys, with repeats across the rebinding.
    const std::u16string text =
        u"a\u00c9\u00e9\u20ac\U0001F600\t\rZ\u00df\u0153\u03a9\u0416\u4e2d\u00e9\u00f1\u00fc"
        u"\u00e5\u00f8\u0107\u010d\u0161\u017e\u0142\u20ac\u2713\u00c9";
    const auto events = typed(text);
    EXPECT_EQ(keys->send(events), events.size());

    std::vector<KeyReceiver::Press> expected;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xd800 && c <= 0xdbff) c = 0x10000 + ((c - 0xd800) << 10) + (text[++i] - 0xdc00);
        const KeySym sym = c == u'\t'   ? XK_Tab
                           : c == u'\r' ? XK_Return
                           : c < 0x100  ? c
                                        : 0x01000000 | c;
        expected.push_back({sym, 0});
    }
    EXPECT_EQ(receiver.presses(expected.size()), expected);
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

TEST_F(X11KeyInputTest, StopsAtAVirtualKeyWithoutAKey) {
    const std::vector<KeyEvent> events{{KeyEvent::Kind::kVirtualKey, 'A', false},
                                       {KeyEvent::Kind::kVirtualKey, 'A', true},
                                       {KeyEvent::Kind::kVirtualKey, 0xE8, false}};
    EXPECT_EQ(keys->send(events), 2u);
    EXPECT_EQ(keys->send({}), 0u);
}

}  // namespace
}  // namespace qv::platform

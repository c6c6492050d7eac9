#include "platform/x11/hotkey_listener.h"

// GoogleTest first: Xlib's macros (None, Bool, Status) would break its headers.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on

#include <chrono>
#include <initializer_list>
#include <thread>

#include "hotkey/hotkey_manager.h"
#include "platform/keyboard_layout.h"
#include "platform/test_display.h"

namespace qv::platform {
namespace {

using namespace std::chrono_literals;
using testing::TestDisplay;

constexpr std::uint32_t kCtrlShift = kModControl | kModShift;
constexpr std::uint32_t kSpace = 0x20;

// Another X client: presses keys through XTest, and grabs keys as another program would.
class Keyboard {
  public:
    explicit Keyboard(const std::string& name) : display_(XOpenDisplay(name.c_str())) {}
    ~Keyboard() {
        if (display_) XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }

    // Holds `held` down, taps `key`, releases `held`.
    void chord(std::initializer_list<KeySym> held, KeySym key) {
        for (KeySym k : held) send(k, true);
        send(key, true);
        send(key, false);
        for (KeySym k : held) send(k, false);
        XSync(display_, False);
    }
    void tap(KeySym key) { chord({}, key); }

    // The same with keys given as keycodes: the keys as they are, in whichever group is active.
    void chord_keys(std::initializer_list<KeyCode> held, KeyCode key) {
        for (KeyCode k : held) XTestFakeKeyEvent(display_, k, True, 0);
        XTestFakeKeyEvent(display_, key, True, 0);
        XTestFakeKeyEvent(display_, key, False, 0);
        for (KeyCode k : held) XTestFakeKeyEvent(display_, k, False, 0);
        XSync(display_, False);
    }
    Display* display() const { return display_; }

    // Grabs Ctrl+Shift+Space on the root window; false when the server refused it.
    bool grab_ctrl_shift_space() {
        bool refused = false;
        refused_ = &refused;
        const XErrorHandler previous = XSetErrorHandler(&Keyboard::on_error);
        XGrabKey(display_, XKeysymToKeycode(display_, XK_space), ControlMask | ShiftMask,
                 DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync);
        XSync(display_, False);
        XSetErrorHandler(previous);
        return !refused;
    }

  private:
    void send(KeySym key, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), down ? True : False, 0);
    }
    static int on_error(Display*, XErrorEvent*) {
        *refused_ = true;
        return 0;
    }
    static inline bool* refused_ = nullptr;
    Display* display_;
};

// The next hotkey message within 30 s; other messages are skipped.
std::optional<QueuedMessage> next_hotkey(HotkeyListener& listener) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto message = listener.peek_message()) {
            if (message->message == kWmHotkey) return message;
            continue;
        }
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}

// Whether no hotkey message arrives within 300 ms.
bool stays_quiet(HotkeyListener& listener) {
    const auto deadline = std::chrono::steady_clock::now() + 300ms;
    while (std::chrono::steady_clock::now() < deadline) {
        auto message = listener.peek_message();
        if (message && message->message == kWmHotkey) return false;
        if (!message) std::this_thread::sleep_for(5ms);
    }
    return true;
}

struct Session {
    Session() : display(TestDisplay::Manager::Absent), keyboard(display.name()) {}
    ::testing::AssertionResult open() {
        if (display.name().empty()) return ::testing::AssertionFailure() << display.error();
        if (!keyboard.ok()) return ::testing::AssertionFailure() << "no client connection";
        listeners.emplace(display.name());
        listener = listeners->make_listener();
        return ::testing::AssertionSuccess();
    }
    TestDisplay display;
    Keyboard keyboard;
    std::optional<X11HotkeyListeners> listeners;
    std::unique_ptr<HotkeyListener> listener;
};

TEST(X11HotkeyListener, APressOfTheCombinationQueuesAHotkeyMessageWhateverTheLockKeys) {
    Session s;
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.listener->register_hotkey(1, kCtrlShift, kSpace));

    s.keyboard.chord({XK_Control_L, XK_Shift_L}, XK_space);
    auto press = next_hotkey(*s.listener);
    ASSERT_TRUE(press);
    EXPECT_EQ(press->hotkey_id, 1);
    EXPECT_NE(press->time, 0u);  // the server's time of the key press

    for (KeySym lock : {XK_Num_Lock, XK_Caps_Lock}) {
        s.keyboard.tap(lock);  // on
        s.keyboard.chord({XK_Control_L, XK_Shift_L}, XK_space);
        EXPECT_TRUE(next_hotkey(*s.listener)) << XKeysymToString(lock);
        s.keyboard.tap(lock);  // off again
    }

    // Another modifier, or a missing one, is another combination.
    s.keyboard.chord({XK_Control_L}, XK_space);
    s.keyboard.chord({XK_Control_L, XK_Shift_L, XK_Alt_L}, XK_space);
    EXPECT_TRUE(stays_quiet(*s.listener));
}

TEST(X11HotkeyListener, ACombinationAnotherClientHoldsIsRefusedAsAlreadyRegistered) {
    Session s;
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.keyboard.grab_ctrl_shift_space());

    EXPECT_FALSE(s.listener->register_hotkey(1, kCtrlShift, kSpace));
    EXPECT_EQ(s.listener->last_error(), kErrorHotkeyAlreadyRegistered);
    // The refused attempt left nothing behind: a free combination still registers under the id.
    EXPECT_TRUE(s.listener->register_hotkey(1, kModControl | kModAlt, 'K'));
}

TEST(X11HotkeyListener, UnregisteringFreesTheCombinationForOthers) {
    Session s;
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.listener->register_hotkey(1, kCtrlShift, kSpace));
    auto second = s.listeners->make_listener();  // another thread's listener
    EXPECT_FALSE(second->register_hotkey(1, kCtrlShift, kSpace));
    EXPECT_EQ(second->last_error(), kErrorHotkeyAlreadyRegistered);

    ASSERT_TRUE(s.listener->unregister_hotkey(1));
    EXPECT_TRUE(s.keyboard.grab_ctrl_shift_space());
    EXPECT_FALSE(s.listener->unregister_hotkey(1));
    EXPECT_EQ(s.listener->last_error(), kErrorHotkeyNotRegistered);
}

TEST(X11HotkeyListener, EveryRecordableKeyHasAKeyAndOthersAreRefused) {
    Session s;
    ASSERT_TRUE(s.open());
    std::vector<std::uint32_t> recordable = {32, 13, 9, 27, 45, 46, 36, 35, 33, 34};
    for (std::uint32_t vk = 112; vk <= 123; ++vk) recordable.push_back(vk);
    for (std::uint32_t vk = 'A'; vk <= 'Z'; ++vk) recordable.push_back(vk);
    for (std::uint32_t vk = '0'; vk <= '9'; ++vk) recordable.push_back(vk);
    for (std::uint32_t vk : recordable) {
        EXPECT_TRUE(s.listener->register_hotkey(1, kModControl | kModAlt | kModShift, vk)) << vk;
        EXPECT_TRUE(s.listener->unregister_hotkey(1)) << vk;
    }
    // A code without a key symbol is never grabbed as "any key".
    for (std::uint32_t vk : {0u, 0xC0u, 0x25u, 0xFFFFu}) {
        EXPECT_FALSE(s.listener->register_hotkey(1, kModControl, vk)) << vk;
        EXPECT_EQ(s.listener->last_error(), kErrorInvalidParameter) << vk;
    }
    EXPECT_FALSE(s.listener->register_hotkey(1, 0x4000, kSpace));  // no-repeat: unknown here
    EXPECT_EQ(s.listener->last_error(), kErrorInvalidParameter);
}

// A letter or a digit is the key that carries it in any group of the layout, or where no group
// has it (a Cyrillic layout alone) the key a US keyboard carries it on; a press of that key with
// the modifiers is the hotkey whichever group is active.
TEST(X11HotkeyListener, LettersAndDigitsAreTheirKeysWhateverTheLayoutAndItsActiveGroup) {
    Session s;
    ASSERT_TRUE(s.open());
    Display* keyboard = s.keyboard.display();
    const KeyCode ctrl = XKeysymToKeycode(keyboard, XK_Control_L);
    const KeyCode alt = XKeysymToKeycode(keyboard, XK_Alt_L);
    const KeyCode k = testing::key_named(keyboard, "AC08");
    const KeyCode seven = testing::key_named(keyboard, "AE07");
    ASSERT_TRUE(k && seven);
    for (const testing::Layout& layout : testing::kLayouts) {
        SCOPED_TRACE(layout.name());
        ASSERT_TRUE(testing::use_layout(keyboard, s.display.name(), layout));
        for (const auto& [vk, key] : {std::pair<std::uint32_t, KeyCode>{'K', k}, {'7', seven}}) {
            ASSERT_TRUE(s.listener->register_hotkey(1, kModControl | kModAlt, vk)) << vk;
            s.keyboard.chord_keys({ctrl, alt}, key);
            EXPECT_TRUE(next_hotkey(*s.listener)) << vk;
            EXPECT_TRUE(s.listener->unregister_hotkey(1));
        }
    }
}

TEST(X11HotkeyListener, AQuitPostedFromAnotherThreadComesOutOfTheQueue) {
    Session s;
    ASSERT_TRUE(s.open());
    std::thread([&] { s.listener->post_quit(); }).join();
    auto message = s.listener->peek_message();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->message, kWmQuit);
    EXPECT_EQ(s.listener->peek_message(), std::nullopt);
}

TEST(X11HotkeyListener, WithoutADisplayEveryRegistrationIsRefusedAsNotSupported) {
    X11HotkeyListeners listeners(":9999");
    auto listener = listeners.make_listener();
    ASSERT_TRUE(listener);
    EXPECT_FALSE(listener->register_hotkey(1, kCtrlShift, kSpace));
    EXPECT_EQ(listener->last_error(), kErrorNotSupported);
    EXPECT_EQ(listener->peek_message(), std::nullopt);
}

// The user's texts say what happened on this desktop, not which Windows error stands for it.
TEST(X11HotkeyListener, RefusalsAreToldInTheDesktopsOwnWords) {
    X11HotkeyListeners no_display(":9999");
    auto without = no_display.make_listener();
    hotkey::HotkeyManager manager(*without);
    EXPECT_EQ(manager.register_hotkey(HotkeySpec{}).error().display(),
              "Failed to register hotkey: Cannot open X display \":9999\"; the global hotkey needs "
              "an X11 session or XWayland");

    Session s;
    ASSERT_TRUE(s.open());
    hotkey::HotkeyManager on_display(*s.listener);
    EXPECT_EQ(on_display.register_hotkey(HotkeySpec{true, false, false, 0xC0}).error().display(),
              "Failed to register hotkey: This key cannot be grabbed on this X display: it has no "
              "key symbol, or no key of the keyboard produces it");
}

}  // namespace
}  // namespace qv::platform

// The inserter's typing method on the X11 backends, into real programs: a GTK text view and an
// xterm, each writing what it receives to a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "child_process.h"
#include "inserter/inserter.h"
#include "platform/fake/password_guard.h"
#include "platform/test_display.h"
#include "platform/x11/clipboard.h"
#include "platform/x11/focus.h"
#include "platform/x11/key_input.h"
#include "temp_folder.h"

namespace qv::platform {
namespace {

using testing::Background;
using testing::eventually;
using testing::run_program;
using testing::TestDisplay;

// Mixes characters of two, three and four UTF-8 bytes (é, €, the emoji) with Greek, Cyrillic,
// Chinese, a tab and newlines, so that one string covers characters a plain keyboard layout lacks
// as well as control keys.
const std::string kText =
    "Typed: h\u00e9llo \u20ac \U0001F600 \u03a9\u0436\u4e2d\tTab\nNext line\n";

// A file that does not exist yet reads as an empty string, so this can be polled before the
// program has written anything.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The inserter is built from *clipboard, *keys and guard, so it is declared after them: members
// are destroyed in reverse order, and it goes first.
class TypingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(display.name().empty()) << display.error();
        auto opened_focus = open_x11_focus(display.name().c_str());
        ASSERT_TRUE(opened_focus) << opened_focus.error();
        focus = std::move(*opened_focus);
        auto opened_clipboard = open_x11_clipboard(display.name().c_str());
        ASSERT_TRUE(opened_clipboard) << opened_clipboard.error();
        clipboard = std::move(*opened_clipboard);
        auto opened_keys = open_x11_key_input(display.name().c_str());
        ASSERT_TRUE(opened_keys) << opened_keys.error();
        keys = std::move(*opened_keys);
        inserter =
            std::make_unique<Inserter>(InserterPlatform{*clipboard, *keys, guard, system_clock()});
        options.method = InsertMethod::SendInput;
    }
    void TearDown() override {
        // TearDown also runs when an ASSERT stops SetUp early, and then there is no inserter yet.
        if (inserter) inserter->wait_until_idle();
    }

    // The UTF-8 locale lets the programs decode the typed text, and the temporary HOME keeps a
    // user's own settings out of the test.
    std::vector<std::string> env() {
        return {"DISPLAY=" + display.name(), "NO_AT_BRIDGE=1", "LANG=C.UTF-8",
                "HOME=" + home.path().string()};
    }

    // Waits for the window titled `name` and gives it the focus.
    ::testing::AssertionResult focus_window(const std::string& name) {
        const auto found = run_program({"xdotool", "search", "--sync", "--name", name}, env());
        if (found.status != 0) return ::testing::AssertionFailure() << "no window " << name;
        // xdotool prints one decimal id per line; stoul stops at the first line's end and so takes
        // the first match.
        const NativeWindow window = std::stoul(found.out);
        (void)focus->set_foreground_window(window);
        // The focus is polled because the window manager handles the request in its own time.
        if (!eventually([&] { return focus->foreground_window() == window; })) {
            return ::testing::AssertionFailure() << name << " did not get the focus";
        }
        return ::testing::AssertionSuccess();
    }

    std::string keyboard_map() { return run_program({"xmodmap", "-pke"}, env()).out; }

    void type_and_expect(const std::filesystem::path& received) {
        const std::string map_before = keyboard_map();
        // Were xmodmap to fail, both maps would be empty and the last check would pass without
        // comparing anything.
        ASSERT_FALSE(map_before.empty());
        const auto typed = inserter->insert(options, kText);
        ASSERT_TRUE(typed) << typed.error().display();
        EXPECT_EQ(typed->method, InsertMethod::SendInput);
        EXPECT_TRUE(eventually([&] { return file_text(received) == kText; }))
            << file_text(received);
        // Typing must leave the keyboard map as it found it. It is polled, as the text can arrive
        // before the map is back.
        EXPECT_TRUE(eventually([&] { return keyboard_map() == map_before; }));
    }

    TestDisplay display{TestDisplay::Manager::Openbox};
    qv::testing::TempFolder home;
    std::unique_ptr<Focus> focus;
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<KeyInput> keys;
    FakePasswordGuard guard;
    std::unique_ptr<Inserter> inserter;
    InsertOptions options;
};

TEST_F(TypingTest, UnicodeTypedIntoAGtkTextViewArrivesExactly) {
    Background probe({QV_TEXT_PROBE, "--out", (home / "typed.txt").string()}, env(), "", true);
    ASSERT_TRUE(focus_window("text probe"));
    type_and_expect(home / "typed.txt");
}

TEST_F(TypingTest, UnicodeTypedIntoATerminalArrivesExactly) {
    const auto received = home / "xterm.txt";
    // raw lets each byte through unbuffered but also turns icrnl off, so icrnl comes after it:
    // Return sends a carriage return, which must reach the file as the "\n" of kText.
    Background xterm({"xterm", "-title", "qv-xterm", "-u8", "-e", "sh", "-c",
                      "stty raw -echo icrnl; exec cat > " + received.string()},
                     env());
    ASSERT_TRUE(focus_window("qv-xterm"));
    // The shell creates the file only once stty is done, so its existence means that the terminal
    // is ready for typing.
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(received); }));
    type_and_expect(received);
}

}  // namespace
}  // namespace qv::platform

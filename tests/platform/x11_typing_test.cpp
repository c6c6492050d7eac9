// The inserter's typing method on the X11 backends, into real programs: a GTK text view and an
// xterm, each writing what it receives to a file; and, under the keyboard layouts users type
// with, typing and pasting (Ctrl+V into the GTK text view, C-y into Emacs).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "child_process.h"
#include "inserter/inserter.h"
#include "platform/fake/password_guard.h"
#include "platform/keyboard_layout.h"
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

const std::string kText =
    "Typed: h\u00e9llo \u20ac \U0001F600 \u03a9\u0436\u4e2d\tTab\nNext line\n";

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Emacs's start: its buffer visits `file` and writes itself there on every change; `ready` is
// written once it runs.
std::string emacs_setup(const std::string& file, const std::string& ready) {
    return "(progn (find-file \"" + file +
           "\") (add-hook 'after-change-functions (lambda (&rest _) "
           "(write-region nil nil \"" +
           file + "\" nil 0)) nil t) (write-region \"\" nil \"" + ready + "\" nil 0))";
}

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
        if (inserter) inserter->wait_until_idle();
    }

    std::vector<std::string> env() {
        return {"DISPLAY=" + display.name(), "NO_AT_BRIDGE=1", "LANG=C.UTF-8",
                "HOME=" + home.path().string()};
    }

    // Waits for the window titled `name` (or whose WM_CLASS instance is `name`, `by`
    // "--classname") and gives it the focus.
    ::testing::AssertionResult focus_window(const std::string& name, const char* by = "--name") {
        const auto found =
            run_program({"xdotool", "search", "--sync", "--onlyvisible", by, name}, env());
        if (found.status != 0) return ::testing::AssertionFailure() << "no window " << name;
        const NativeWindow window = std::stoul(found.out);
        (void)focus->set_foreground_window(window);
        if (!eventually([&] { return focus->foreground_window() == window; })) {
            return ::testing::AssertionFailure() << name << " did not get the focus";
        }
        return ::testing::AssertionSuccess();
    }

    std::string keyboard_map() { return run_program({"xmodmap", "-pke"}, env()).out; }

    void type_and_expect(const std::filesystem::path& received) {
        const std::string map_before = keyboard_map();
        ASSERT_FALSE(map_before.empty());
        const auto typed = inserter->insert(options, kText);
        ASSERT_TRUE(typed) << typed.error().display();
        EXPECT_EQ(typed->method, InsertMethod::SendInput);
        EXPECT_TRUE(eventually([&] { return file_text(received) == kText; }))
            << file_text(received);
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
    Background xterm({"xterm", "-title", "qv-xterm", "-u8", "-e", "sh", "-c",
                      "stty raw -echo icrnl; exec cat > " + received.string()},
                     env());
    ASSERT_TRUE(focus_window("qv-xterm"));
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(received); }));
    type_and_expect(received);
}

// With a Cyrillic layout alone, or beside a Latin one with either active, the text arrives whole
// whichever way it goes: typed into the GTK text view and the terminal, pasted on Ctrl+V into
// the text view and on C-y into Emacs, which reads the symbol of the active group only. After
// each the user's group is the active one again.
TEST_F(TypingTest, UnderCyrillicLayoutsTextArrivesTypedAndPastedAndTheGroupStays) {
    Display* observer = XOpenDisplay(display.name().c_str());
    ASSERT_NE(observer, nullptr);
    const auto probe_file = home / "probe.txt";
    Background probe({QV_TEXT_PROBE, "--out", probe_file.string()}, env(), "", true);
    // The text probe standing in for GNOME Terminal: Ctrl+Shift+V pastes.
    const auto terminal_probe_file = home / "terminal_probe.txt";
    Background terminal_probe(
        {QV_TEXT_PROBE, "--out", terminal_probe_file.string(), "--terminal", "gnome-terminal"},
        env(), "", true);
    const auto terminal_file = home / "xterm.txt";
    Background xterm({"xterm", "-title", "qv-xterm", "-u8", "-e", "sh", "-c",
                      "stty raw -echo icrnl; exec cat > " + terminal_file.string()},
                     env());
    const auto emacs_file = home / "emacs.txt";
    const auto emacs_ready = home / "emacs.ready";
    Background emacs({"emacs", "-Q", "-T", "qv-emacs", "--geometry", "80x10+0+0", "--eval",
                      emacs_setup(emacs_file.string(), emacs_ready.string())},
                     env());
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(emacs_ready); }))
        << "Emacs not ready";
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(terminal_file); }))
        << "xterm not ready";

    InsertOptions typing = options;
    InsertOptions ctrl_v = options;
    ctrl_v.method = InsertMethod::Clipboard;
    InsertOptions ctrl_shift_v = ctrl_v;
    ctrl_shift_v.paste_keys = {.kind = PasteKeys::Kind::Custom, .vk = 'V', .shift = true};
    InsertOptions ctrl_y = ctrl_v;
    ctrl_y.paste_keys = {.kind = PasteKeys::Kind::Custom, .vk = 'Y'};
    std::string typed_so_far, yanked_so_far;
    for (const testing::Layout& layout :
         {testing::Layout{"ru", 0}, testing::Layout{"us,ru", 1}, testing::Layout{"ru,us", 0}}) {
        SCOPED_TRACE(layout.name());
        ASSERT_TRUE(testing::use_layout(observer, display.name(), layout));
        const std::string text = "Zeile 1\nПривет, мир — ü 😀\tEnd " + layout.layouts + "\n";
        const auto insert = [&](InsertOptions how, const char* what) {
            // Only the focused program's fetch of the clipboard confirms a paste.
            how.target_window = focus->foreground_window().value_or(0);
            const auto done = inserter->insert(how, text);
            EXPECT_TRUE(done) << what << ": " << done.error().display();
            inserter->wait_until_idle();
            EXPECT_EQ(testing::active_group(observer), layout.group) << what;
        };

        for (const auto* how : {&typing, &ctrl_v}) {
            probe.write_input("clear\n");
            ASSERT_TRUE(eventually([&] { return file_text(probe_file).empty(); }));
            ASSERT_TRUE(focus_window("qv_text_probe", "--classname"));
            insert(*how, how == &typing ? "typed into the text view" : "Ctrl+V");
            EXPECT_TRUE(eventually([&] { return file_text(probe_file) == text; }))
                << file_text(probe_file);
        }

        terminal_probe.write_input("clear\n");
        ASSERT_TRUE(eventually([&] { return file_text(terminal_probe_file).empty(); }));
        ASSERT_TRUE(focus_window("gnome-terminal", "--classname"));
        insert(ctrl_shift_v, "Ctrl+Shift+V");
        EXPECT_TRUE(eventually([&] { return file_text(terminal_probe_file) == text; }))
            << file_text(terminal_probe_file);

        ASSERT_TRUE(focus_window("qv-xterm"));
        insert(typing, "typed into the terminal");
        typed_so_far += text;
        EXPECT_TRUE(eventually([&] { return file_text(terminal_file) == typed_so_far; }))
            << file_text(terminal_file);

        ASSERT_TRUE(focus_window("qv-emacs"));
        insert(ctrl_y, "C-y");
        yanked_so_far += text;
        EXPECT_TRUE(eventually([&] { return file_text(emacs_file) == yanked_so_far; }))
            << file_text(emacs_file);
    }
    XCloseDisplay(observer);
}

}  // namespace
}  // namespace qv::platform

#include "platform/x11/clipboard.h"

// GoogleTest first: Xlib's macros (None, Bool, Status) would break its headers.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
// clang-format on

#include <chrono>
#include <functional>
#include <thread>

#include "child_process.h"
#include "inserter/inserter.h"
#include "platform/fake/key_input.h"
#include "platform/fake/password_guard.h"
#include "platform/test_display.h"

namespace qv::platform {
namespace {

using namespace std::chrono_literals;
using testing::Background;
using testing::eventually;
using testing::run_program;
using testing::TestDisplay;

const std::string kText = "h\u00e9llo \u2713 \U0001F600\n\tsecond line";

// Another program on a connection of its own, with two windows: the top level it would be pasted
// into, and the window it asks for a selection's text with (as GTK asks with a hidden window).
class Requester {
  public:
    explicit Requester(const std::string& display_name)
        : display_(XOpenDisplay(display_name.c_str())) {
        if (!display_) return;
        top_level_ =
            XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 10, 10, 0, 0, 0);
        asking_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSync(display_, False);
    }
    ~Requester() {
        if (display_) XCloseDisplay(display_);
    }
    Requester(const Requester&) = delete;
    Requester& operator=(const Requester&) = delete;

    NativeWindow top_level() const { return top_level_; }

    // Asks the owner of `selection` for `target` and waits for its answer: whether it answered
    // with a value.
    bool ask(const char* target, const char* selection = "CLIPBOARD") {
        const Atom property = XInternAtom(display_, "QV_TEST_ASKED", False);
        XConvertSelection(display_, XInternAtom(display_, selection, False),
                          XInternAtom(display_, target, False), property, asking_, CurrentTime);
        XFlush(display_);
        XEvent event;
        const bool answered = eventually(
            [&] { return XCheckTypedWindowEvent(display_, asking_, SelectionNotify, &event); });
        return answered && event.xselection.property != None;
    }

  private:
    Display* display_;
    Window top_level_ = None;
    Window asking_ = None;
};

class X11ClipboardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(display.name().empty()) << display.error();
        auto opened = open_x11_clipboard(display.name().c_str());
        ASSERT_TRUE(opened) << opened.error();
        clipboard = std::move(*opened);
    }
    std::vector<std::string> env() { return {"DISPLAY=" + display.name()}; }
    // What another program reads from the clipboard, as `target`.
    testing::Finished paste_elsewhere(const std::string& target = "UTF8_STRING") {
        return run_program({"xclip", "-selection", "clipboard", "-o", "-t", target}, env());
    }
    // Another program copies `text` and keeps serving it until it is stopped.
    std::unique_ptr<Background> copy_elsewhere(const std::string& text) {
        const auto before = clipboard->change_count();
        auto owner = std::make_unique<Background>(
            std::vector<std::string>{"xclip", "-selection", "clipboard", "-i", "-quiet"}, env(),
            text);
        EXPECT_TRUE(eventually([&] { return clipboard->change_count() != before; }));
        return owner;
    }

    TestDisplay display{TestDisplay::Manager::Absent};
    std::unique_ptr<Clipboard> clipboard;
};

TEST_F(X11ClipboardTest, AWrittenTextIsServedToOtherProgramsAsUtf8AndLatin1) {
    ASSERT_TRUE(clipboard->write_text(kText));
    EXPECT_EQ(paste_elsewhere().out, kText);
    EXPECT_EQ(paste_elsewhere("STRING").out, "h\xe9llo ? ?\n\tsecond line");
    const auto targets = paste_elsewhere("TARGETS").out;
    EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;
    EXPECT_EQ(clipboard->read_text(), kText);
}

TEST_F(X11ClipboardTest, ReadsAnotherProgramsTextAndCountsItsCopies) {
    const auto owner = copy_elsewhere(kText);
    const auto count = clipboard->change_count();
    EXPECT_EQ(clipboard->read_text(), kText);
    EXPECT_EQ(clipboard->change_count(), count);  // reading changes nothing

    ASSERT_TRUE(clipboard->write_text("mine"));
    EXPECT_NE(clipboard->change_count(), count);  // moved by the time the write returned
    const auto second = copy_elsewhere("theirs");
    EXPECT_EQ(clipboard->read_text(), "theirs");
}

// A copy made after our last look at the clipboard is the later one: putting our earlier text
// back, or emptying the clipboard, must not throw it away.
TEST_F(X11ClipboardTest, AWriteOrEmptyLeavesACopyMadeSinceTheLastReadOrWrite) {
    ASSERT_TRUE(clipboard->write_text("pasted"));
    const auto theirs = copy_elsewhere("theirs");
    EXPECT_TRUE(clipboard->write_text("saved before the paste"));
    EXPECT_EQ(clipboard->read_text(), "theirs");
    EXPECT_EQ(paste_elsewhere().out, "theirs");

    ASSERT_TRUE(clipboard->write_text("pasted again"));
    const auto later = copy_elsewhere("later");
    EXPECT_TRUE(clipboard->empty());
    EXPECT_EQ(clipboard->read_text(), "later");

    // Once read, the copy is known and is replaced as usual.
    ASSERT_TRUE(clipboard->write_text("mine"));
    EXPECT_EQ(clipboard->read_text(), "mine");
    EXPECT_EQ(paste_elsewhere().out, "mine");
}

// The X11 clipboard with a hook that runs just before its first change: another program
// copying in the instant between a paste's save and its write.
class CopyBeforeFirstChange final : public Clipboard {
  public:
    CopyBeforeFirstChange(Clipboard& inner, std::function<void()> copy)
        : inner_(inner), copy_(std::move(copy)) {}
    std::expected<std::string, ClipboardError> read_text() override { return inner_.read_text(); }
    std::expected<void, ClipboardError> write_text(std::string_view text) override {
        first_change();
        return inner_.write_text(text);
    }
    std::expected<void, ClipboardError> take_text(std::string_view text) override {
        first_change();
        return inner_.take_text(text);
    }
    std::expected<void, ClipboardError> empty() override {
        first_change();
        return inner_.empty();
    }
    std::uint64_t change_count() override { return inner_.change_count(); }

  private:
    void first_change() {
        if (auto copy = std::exchange(copy_, nullptr)) copy();
    }
    Clipboard& inner_;
    std::function<void()> copy_;
};

TEST_F(X11ClipboardTest, APasteWritesItsTextOverACopyMadeJustAfterItsSave) {
    const auto earlier = copy_elsewhere("the user\u2019s copy");
    std::unique_ptr<Background> meanwhile;
    CopyBeforeFirstChange hooked(*clipboard, [&] { meanwhile = copy_elsewhere("meanwhile"); });
    FakeKeyInput keys;
    std::string at_paste;
    keys.on_send([&](auto) { at_paste = paste_elsewhere().out; });
    FakePasswordGuard guard;
    Inserter inserter({hooked, keys, guard, qv::system_clock()});
    InsertOptions options;
    options.method = InsertMethod::Clipboard;

    const auto outcome = inserter.insert(options, "the prompt");
    inserter.wait_until_idle();
    ASSERT_TRUE(outcome) << outcome.error().display();
    EXPECT_EQ(at_paste, "the prompt");
}

// The text a program serves goes with it unless the clipboard manager saved it first.
TEST_F(X11ClipboardTest, OnExitTheServedTextIsHandedToTheClipboardManager) {
    ASSERT_TRUE(clipboard->write_text(kText));
    clipboard->keep_after_exit();  // no manager: nothing waits for one
    EXPECT_EQ(paste_elsewhere().out, kText);

    Display* probe = XOpenDisplay(display.name().c_str());
    ASSERT_NE(probe, nullptr);
    const Atom manager = XInternAtom(probe, "CLIPBOARD_MANAGER", False);
    Background running({QV_CLIPBOARD_MANAGER_PROBE}, env());
    ASSERT_TRUE(eventually([&] { return XGetSelectionOwner(probe, manager) != None; }));
    XCloseDisplay(probe);

    clipboard->keep_after_exit();
    clipboard.reset();  // this program's connection is gone
    EXPECT_EQ(paste_elsewhere().out, kText);
}

TEST_F(X11ClipboardTest, LargeTextsGoInChunksBothWays) {
    std::string large;
    while (large.size() < 1024 * 1024)
        large += "line \u00e9 " + std::to_string(large.size()) + "\n";
    ASSERT_TRUE(clipboard->write_text(large));
    EXPECT_EQ(paste_elsewhere().out, large);

    const std::string theirs = large + "theirs";
    const auto owner = copy_elsewhere(theirs);
    EXPECT_EQ(clipboard->read_text(), theirs);
}

TEST_F(X11ClipboardTest, EmptyLeavesNoTextAndATextIsHeldUpToItsNul) {
    ASSERT_TRUE(clipboard->write_text(std::string("before\0after", 12)));
    EXPECT_EQ(clipboard->read_text(), "before");
    EXPECT_EQ(paste_elsewhere().out, "before");

    const auto count = clipboard->change_count();
    ASSERT_TRUE(clipboard->empty());
    EXPECT_NE(clipboard->change_count(), count);
    EXPECT_EQ(clipboard->read_text(), std::unexpected(ClipboardError::kNoText));
    EXPECT_NE(paste_elsewhere().status, 0);
}

TEST_F(X11ClipboardTest, AnOwnerThatNeverAnswersFailsTheReadInsteadOfHoldingIt) {
    Display* silent = XOpenDisplay(display.name().c_str());
    ASSERT_NE(silent, nullptr);
    const Window window =
        XCreateSimpleWindow(silent, DefaultRootWindow(silent), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(silent, XInternAtom(silent, "CLIPBOARD", False), window, CurrentTime);
    XSync(silent, False);

    EXPECT_EQ(clipboard->read_text(), std::unexpected(ClipboardError::kOpenFailed));
    // Still serving and reading once the owner is gone.
    XCloseDisplay(silent);
    EXPECT_TRUE(eventually(
        [&] { return clipboard->read_text() == std::unexpected(ClipboardError::kNoText); }));
    ASSERT_TRUE(clipboard->write_text("after"));
    EXPECT_EQ(paste_elsewhere().out, "after");
}

// An image owner such as xclip hands its bytes to any request: read blindly, they came back as
// text (cut at a NUL, 0x89 made U+FFFD). Its formats say it holds no text.
TEST_F(X11ClipboardTest, AnOwnerThatOffersNoTextReadsAsNoText) {
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    Background image({"xclip", "-selection", "clipboard", "-t", "image/png", "-i", "-quiet"}, env(),
                     png);
    ASSERT_TRUE(eventually([&] {
        return paste_elsewhere("TARGETS").out.find("image/png") != std::string::npos;
    })) << "xclip never offered its image";
    EXPECT_EQ(clipboard->read_text(), std::unexpected(ClipboardError::kNoText));
}

// A program's requests are its own: what a second program (a clipboard manager fetching every new
// text) asks never counts for the first, whichever of its windows it asks with.
TEST_F(X11ClipboardTest, CountsWhatEachProgramAsksOfTheTextItPutThere) {
    Requester target(display.name());
    const NativeWindow window = target.top_level();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(clipboard->take_text("first"));
    EXPECT_EQ(clipboard->requests_of(window), (ClipboardRequests{0, 0}));
    EXPECT_EQ(clipboard->read_text(), "first");  // its own reads are no requests
    ASSERT_EQ(paste_elsewhere("TARGETS").status, 0);
    ASSERT_EQ(paste_elsewhere().out, "first");
    ASSERT_TRUE(target.ask("TARGETS"));
    EXPECT_TRUE(eventually([&] {
        return clipboard->requests_of(window) == ClipboardRequests{1, 0};
    })) << "the target's look at the formats, and nothing of the other program's";
    ASSERT_TRUE(target.ask("UTF8_STRING"));
    EXPECT_TRUE(eventually([&] {
        return clipboard->requests_of(window) == ClipboardRequests{1, 1};
    })) << "the target's fetch of the text";
    EXPECT_EQ(clipboard->requests_of(0), (ClipboardRequests{0, 0}));

    ASSERT_TRUE(clipboard->take_text("second"));  // counted afresh for each text
    EXPECT_EQ(clipboard->requests_of(window), (ClipboardRequests{0, 0}));
}

TEST_F(X11ClipboardTest, ThePrimarySelectionIsAClipboardOfItsOwn) {
    // Made before xclip runs: the server gives a closed connection's ids to the next one.
    Requester target(display.name());
    Clipboard* primary = clipboard->primary_selection();
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->primary_selection(), nullptr);
    ASSERT_TRUE(clipboard->write_text("on the clipboard"));
    const auto clipboard_count = clipboard->change_count();
    const auto count = primary->change_count();
    ASSERT_TRUE(primary->take_text("selected"));
    EXPECT_NE(primary->change_count(), count);
    EXPECT_EQ(clipboard->change_count(), clipboard_count);
    EXPECT_EQ(run_program({"xclip", "-selection", "primary", "-o"}, env()).out, "selected");
    ASSERT_TRUE(target.ask("UTF8_STRING", "PRIMARY"));
    EXPECT_TRUE(eventually([&] { return primary->requests_of(target.top_level())->text == 1; }));
    EXPECT_EQ(clipboard->requests_of(target.top_level()), (ClipboardRequests{0, 0}));
    EXPECT_EQ(paste_elsewhere().out, "on the clipboard");

    Background other({"xclip", "-selection", "primary", "-i", "-quiet"}, env(), "theirs");
    ASSERT_TRUE(eventually([&] { return primary->read_text() == "theirs"; }));
    EXPECT_EQ(clipboard->read_text(), "on the clipboard");
}

TEST(X11Clipboard, OpeningAMissingDisplayFailsWithItsName) {
    EXPECT_EQ(open_x11_clipboard(":9999").error(), "Cannot open X display \":9999\"");
}

}  // namespace
}  // namespace qv::platform

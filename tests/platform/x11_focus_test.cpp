/*
 * Drives the `Focus` that open_x11_focus returns against real X servers, with and without a window
 * manager, and checks which window it calls the foreground one, which windows it treats as the
 * same, and which paste-key program it sees behind a window class. Each test that needs a server
 * builds a `Session` and must get success from its `open()` before it touches `focus`. `Client`
 * then changes the server's state over its own connection, and the test asks `Focus`, which was
 * given only the display's name, what it sees. The two meet only in the server, so the client's
 * helpers sync before they return. What a manager does afterwards is asynchronous and has to be
 * waited for.
 */
#include "platform/x11/focus.h"

// GoogleTest first: Xlib's macros (None, Bool, Status) would break its headers.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string_view>
#include <thread>

#include "child_process.h"
#include "platform/test_display.h"
#include "platform/wm_state.h"
#include "platform/x11/paste_key_programs.h"

namespace qv::platform {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::TestDisplay;

// The test's own client of the display: makes windows and moves the focus like an application.
class Client {
  public:
    // A failed open leaves a null display, and the other methods pass it straight to Xlib, so
    // `ok()` has to be checked before they are called.
    explicit Client(const std::string& name) : display_(XOpenDisplay(name.c_str())) {}
    ~Client() {
        // Closing the connection also destroys the windows it created, which is why no test has to
        // clean up its own.
        if (display_) XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }
    Display* display() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }

    // Without a parent the window becomes a 200x50 child of the root, that is a top-level window;
    // with one it is a 50x50 child inside that parent.
    Window window(Window parent = None) {
        const Window w = XCreateSimpleWindow(display_, parent == None ? root() : parent, 10, 10,
                                             parent == None ? 200 : 50, 50, 0, 0, 0);
        XMapWindow(display_, w);
        // Waits until the server has carried out the requests. Without it a query on another
        // connection could arrive before the window exists.
        XSync(display_, False);
        return w;
    }

    bool managed(Window w) { return testing::has_wm_state(display_, w); }

    // Asks the manager to activate `w`, as a pager would.
    void activate(Window w) {
        // Zeroed first, so the data words not set below go out as 0.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
        // Format 32 makes the server treat the data as the five longs of `data.l`.
        event.xclient.format = 32;
        // In the EWMH message the first word says who asks; 2 stands for a pager or another direct
        // user action, which managers follow more readily than an application's own request.
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = CurrentTime;
        // Goes to the root window, not to `w`: a manager selects SubstructureRedirect there and so
        // receives it. With no manager the message changes nothing.
        XSendEvent(display_, root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        // Covers only the delivery of the message. The manager acts on it in its own time, so
        // callers have to wait for the result.
        XSync(display_, False);
    }

    // Also takes None and PointerRoot. A real window must be viewable, or the server answers
    // BadMatch and Xlib's default error handler ends the test process.
    void focus(Window w) {
        // RevertToNone decides what happens when the focused window goes away: the focus becomes
        // None instead of passing to a parent, and ExistenceFollowsTheWindowsLife relies on that.
        XSetInputFocus(display_, w, RevertToNone, CurrentTime);
        XSync(display_, False);
    }

    void set_window_property(Window on, const char* name, Window value) {
        const Atom atom = XInternAtom(display_, name, False);
        // Xlib reads format 32 data as an array of longs, even where a long has 64 bits; a 32-bit
        // variable here would be read past its end.
        const unsigned long v = value;
        XChangeProperty(display_, on, atom, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&v), 1);
        XSync(display_, False);
    }

  private:
    Display* display_;
};

// Member order matters: `client` connects with the name `display` supplies, so `display` must be
// declared first. Destruction runs backwards, so `focus` and the client's connection close before
// the display goes.
struct Session {
    explicit Session(TestDisplay::Manager manager) : display(manager), client(display.name()) {}
    TestDisplay display;
    Client client;
    std::unique_ptr<Focus> focus;

    ::testing::AssertionResult open() {
        // Tested before the client, since without a display the client has nothing to connect to
        // and the display's own error tells more.
        if (display.name().empty()) return ::testing::AssertionFailure() << display.error();
        if (!client.ok()) return ::testing::AssertionFailure() << "no client connection";
        auto opened = open_x11_focus(display.name().c_str());
        if (!opened) return ::testing::AssertionFailure() << opened.error();
        focus = std::move(*opened);
        return ::testing::AssertionSuccess();
    }
};

TEST(X11Focus, UnderAManagerTheActiveWindowIsTheForegroundWindow) {
    Session s(TestDisplay::Manager::Openbox);
    ASSERT_TRUE(s.open());
    const Window a = s.client.window();
    const Window b = s.client.window();
    // The manager takes over new windows asynchronously, so both must be managed before they can
    // be activated.
    ASSERT_TRUE(eventually([&] { return s.client.managed(a) && s.client.managed(b); }));
    // Made once `a` is framed: openbox can move a child made while it takes the window over to
    // the root window.
    const Window child_of_a = s.client.window(a);

    s.client.activate(a);
    EXPECT_TRUE(eventually([&] { return s.focus->foreground_window() == a; }));
    s.client.activate(b);
    EXPECT_TRUE(eventually([&] { return s.focus->foreground_window() == b; }));

    // The manager wraps each window in a frame; a child still belongs to its own window only.
    EXPECT_TRUE(s.focus->is_same_window(child_of_a, a));
    EXPECT_TRUE(s.focus->is_same_window(a, child_of_a));
    EXPECT_FALSE(s.focus->is_same_window(child_of_a, b));
    EXPECT_FALSE(s.focus->is_same_window(a, b));
}

TEST(X11Focus, WithoutAManagerTheInputFocusNamesTheTopLevelWindow) {
    Session s(TestDisplay::Manager::Absent);
    ASSERT_TRUE(s.open());
    const Window a = s.client.window();
    const Window b = s.client.window();
    const Window child_of_a = s.client.window(a);

    // No wait is needed from here on: no manager is involved, and `focus()` returns once the
    // server has moved the focus.
    s.client.focus(child_of_a);
    EXPECT_EQ(s.focus->foreground_window(), a);
    s.client.focus(b);
    EXPECT_EQ(s.focus->foreground_window(), b);
    // None and PointerRoot are special focus values, not windows, so neither may come back as a
    // window id.
    s.client.focus(None);
    EXPECT_EQ(s.focus->foreground_window(), std::nullopt);
    s.client.focus(PointerRoot);
    EXPECT_EQ(s.focus->foreground_window(), std::nullopt);
    EXPECT_TRUE(s.focus->is_same_window(child_of_a, a));
    EXPECT_FALSE(s.focus->is_same_window(child_of_a, b));
}

TEST(X11Focus, PropertiesLeftByAManagerThatDiedAreIgnored) {
    Session s(TestDisplay::Manager::Absent);
    ASSERT_TRUE(s.open());
    const Window a = s.client.window();
    const Window b = s.client.window();
    const Window gone = s.client.window();
    // EWMH has a live manager's check window carry this property naming itself, and the root name
    // the same window. Both are set up properly here; destroying `gone` then leaves the root's
    // property pointing at nothing.
    s.client.set_window_property(gone, "_NET_SUPPORTING_WM_CHECK", gone);
    s.client.set_window_property(s.client.root(), "_NET_SUPPORTING_WM_CHECK", gone);
    // Names `b` while the focus goes to `a`, so the answer shows which source was believed.
    s.client.set_window_property(s.client.root(), "_NET_ACTIVE_WINDOW", b);
    XDestroyWindow(s.client.display(), gone);
    // The sync inside `focus()` also covers the XDestroyWindow before it, as requests on one
    // connection are handled in order.
    s.client.focus(a);

    EXPECT_EQ(s.focus->foreground_window(), a);
}

// A manager announces the window it activates before the keyboard focus has moved there (the
// focus follows its XSetInputFocus, or the client's own answer to WM_TAKE_FOCUS): keys sent in
// between go elsewhere, so the window is not in the foreground yet.
TEST(X11Focus, AnActiveWindowWithoutTheInputFocusIsNotTheForegroundWindowYet) {
    Session s(TestDisplay::Manager::Absent);
    ASSERT_TRUE(s.open());
    const Window a = s.client.window();
    const Window b = s.client.window();
    const Window child_of_b = s.client.window(b);
    const Window check = s.client.window();  // stands in for a running manager
    // Unlike the dead manager's window above, `check` stays alive and names itself, so
    // _NET_ACTIVE_WINDOW counts here. With `b` active and the focus on `a`, the answer is neither
    // of them.
    s.client.set_window_property(check, "_NET_SUPPORTING_WM_CHECK", check);
    s.client.set_window_property(s.client.root(), "_NET_SUPPORTING_WM_CHECK", check);

    s.client.focus(a);
    s.client.set_window_property(s.client.root(), "_NET_ACTIVE_WINDOW", b);
    EXPECT_EQ(s.focus->foreground_window(), std::nullopt);
    s.client.focus(PointerRoot);
    EXPECT_EQ(s.focus->foreground_window(), std::nullopt);
    s.client.focus(child_of_b);  // the toolkit focuses a child of its window
    EXPECT_EQ(s.focus->foreground_window(), b);
}

TEST(X11Focus, ExistenceFollowsTheWindowsLife) {
    Session s(TestDisplay::Manager::Absent);
    ASSERT_TRUE(s.open());
    const Window a = s.client.window();
    const Window b = s.client.window();
    EXPECT_TRUE(s.focus->window_exists(a));

    // Focused before it is destroyed, so that the focus falls to None and the last answer about
    // `b` has to be no window at all.
    s.client.focus(b);
    XDestroyWindow(s.client.display(), b);
    XSync(s.client.display(), False);
    // Asking about a destroyed window makes the server report an error, which must come back as
    // false; Xlib's default handler would end the process.
    EXPECT_FALSE(s.focus->window_exists(b));
    EXPECT_FALSE(s.focus->is_same_window(b, a));
    EXPECT_EQ(s.focus->foreground_window(), std::nullopt);  // the focus went with the window
    EXPECT_FALSE(s.focus->window_exists(0));
    EXPECT_FALSE(s.focus->window_exists(0x3ffffff));
    EXPECT_TRUE(s.focus->window_exists(a));  // the refused queries left the connection usable
}

TEST(X11Focus, SettingTheForegroundWindowMovesTheFocusWithOrWithoutAManager) {
    for (auto manager : {TestDisplay::Manager::Openbox, TestDisplay::Manager::Absent}) {
        const bool managed = manager == TestDisplay::Manager::Openbox;
        Session s(manager);
        ASSERT_TRUE(s.open());
        const Window a = s.client.window();
        const Window b = s.client.window();
        if (managed) {
            ASSERT_TRUE(eventually([&] { return s.client.managed(a) && s.client.managed(b); }));
        }
        // Sets a known starting point in both modes. Under the manager the activation is needed as
        // well, so that its active window and the input focus agree on `a`.
        s.client.focus(a);
        if (managed) s.client.activate(a);
        ASSERT_TRUE(eventually([&] { return s.focus->foreground_window() == a; })) << managed;

        EXPECT_TRUE(s.focus->set_foreground_window(b)) << managed;
        EXPECT_TRUE(eventually([&] { return s.focus->foreground_window() == b; })) << managed;
        EXPECT_TRUE(s.focus->set_foreground_window(a)) << managed;
        EXPECT_TRUE(eventually([&] { return s.focus->foreground_window() == a; })) << managed;

        // A window that is gone, or none, is refused and the focus stays.
        XDestroyWindow(s.client.display(), b);
        XSync(s.client.display(), False);
        // `b` is still a plausible id but its window is gone, while 0 names no window at all; both
        // have to be refused.
        EXPECT_FALSE(s.focus->set_foreground_window(b)) << managed;
        EXPECT_FALSE(s.focus->set_foreground_window(0)) << managed;
        EXPECT_EQ(s.focus->foreground_window(), a) << managed;
    }
}

TEST(X11Focus, WithoutAManagerAnUnmappedWindowCannotTakeTheFocus) {
    Session s(TestDisplay::Manager::Absent);
    ASSERT_TRUE(s.open());
    const Window a = s.client.window();
    s.client.focus(a);
    // Created but never mapped. The window exists, so the refusal must come from X's rule that
    // only a viewable window can take the focus.
    const Window hidden =
        XCreateSimpleWindow(s.client.display(), s.client.root(), 0, 0, 10, 10, 0, 0, 0);
    XSync(s.client.display(), False);
    EXPECT_FALSE(s.focus->set_foreground_window(hidden));
    EXPECT_EQ(s.focus->foreground_window(), a);
}

// WM_CLASS is what tells a paste-key program and the keys it pastes with; either part counts, in
// any case, and the class before the instance.
TEST(X11Focus, APasteKeyProgramIsKnownByItsWindowClass) {
    Session s(TestDisplay::Manager::Absent);
    ASSERT_TRUE(s.open());
    const BoundPasteKeys ctrl_shift_v{.vk = 'V', .shift = true};
    const BoundPasteKeys ctrl_alt_v{.vk = 'V', .alt = true};
    const BoundPasteKeys shift_insert_primary{
        .vk = 0x2D, .shift = true, .ctrl = false, .primary = true};
    const BoundPasteKeys ctrl_y{.vk = 'Y'};
    const PasteKeyProgram gnome_terminal{
        .name = "gnome-terminal", .paste_keys = ctrl_shift_v, .watches_clipboard = true};
    const PasteKeyProgram urxvt{.name = "urxvt",
                                .paste_keys = ctrl_alt_v,
                                .confirms = PasteConfirmation::kControlCharacter};
    const PasteKeyProgram xterm{.name = "xterm", .paste_keys = shift_insert_primary};
    struct Case {
        const char* instance;
        const char* class_name;
        // Empty means the window belongs to no listed program. That differs from mlterm below,
        // which is listed but has no paste keys.
        std::optional<PasteKeyProgram> program;
    };
    // The rows with differing parts show the order: "xterm"/"Gnome-terminal" gives gnome-terminal
    // because the class wins, while "konsole"/"Unknown" falls back to the instance. "xtermish"
    // gives nothing, so a name must match whole and not by its beginning.
    const Case cases[] = {
        {"xterm", "XTerm", xterm},
        {"xterm", "UXTerm", PasteKeyProgram{.name = "uxterm", .paste_keys = shift_insert_primary}},
        {"urxvt", "URxvt", urxvt},
        {"rxvt", "URxvt", urxvt},  // urxvt started as rxvt
        {"htop", "XTerm", xterm},
        {"xfce4-terminal", "Xfce4-terminal",
         PasteKeyProgram{.name = "xfce4-terminal",
                         .paste_keys = ctrl_shift_v,
                         .confirms = PasteConfirmation::kLineBreak}},
        {"mlterm", "mlterm", PasteKeyProgram{.name = "mlterm", .paste_keys = std::nullopt}},
        {"emacs", "Emacs",
         PasteKeyProgram{.name = "emacs", .paste_keys = ctrl_y, .kind = ProgramKind::kEditor}},
        {"gvim", "Gvim",
         PasteKeyProgram{
             .name = "gvim", .paste_keys = shift_insert_primary, .kind = ProgramKind::kEditor}},
        {"xterm", "Gnome-terminal", gnome_terminal},
        {"gnome-terminal-server", "Gnome-terminal", gnome_terminal},
        {"Alacritty", "Alacritty",
         PasteKeyProgram{.name = "alacritty", .paste_keys = ctrl_shift_v}},
        {"kitty", "kitty", PasteKeyProgram{.name = "kitty", .paste_keys = ctrl_shift_v}},
        {"st-256color", "st-256color",
         PasteKeyProgram{.name = "st-256color", .paste_keys = ctrl_shift_v}},
        {"konsole", "Unknown", PasteKeyProgram{.name = "konsole", .paste_keys = ctrl_shift_v}},
        {"gedit", "Gedit", std::nullopt},
        {"xtermish", "Xtermish", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const auto& c : cases) {
        const Window w = s.client.window();
        // The casts are needed because XClassHint has non-const members; XSetClassHint only reads
        // the strings.
        XClassHint hint{const_cast<char*>(c.instance), const_cast<char*>(c.class_name)};
        XSetClassHint(s.client.display(), w, &hint);
        XSync(s.client.display(), False);
        // Compares the whole program, so a wrong `kind`, `confirms` or paste key fails as well as
        // a wrong name.
        EXPECT_EQ(s.focus->paste_key_program_of(w), c.program) << c.instance << " " << c.class_name;
    }
    EXPECT_EQ(s.focus->paste_key_program_of(s.client.window()), std::nullopt);  // no WM_CLASS
    EXPECT_EQ(s.focus->paste_key_program_of(0x7fffff0), std::nullopt);          // no such window
}

// A row spelled otherwise than in lower case, or twice, would never be found or shadow another.
TEST(X11Focus, EveryPasteKeyProgramIsLowerCaseAndListedOnce) {
    std::set<std::string_view> seen;
    for (const PasteKeyProgramRow& row : paste_key_program_rows()) {
        EXPECT_TRUE(std::ranges::none_of(row.name, [](char c) { return c >= 'A' && c <= 'Z'; }))
            << row.name;
        // `insert` returns false in `second` when the name is already in the set, which is how a
        // repeated row shows up.
        EXPECT_TRUE(seen.insert(row.name).second) << row.name;
    }
}

TEST(X11Focus, OpeningAMissingDisplayFailsWithItsName) {
    const auto opened = open_x11_focus(":9999");
    // Has to stop the test on failure, because `error()` may only be read when no value was
    // returned.
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "Cannot open X display \":9999\"");
}

}  // namespace
}  // namespace qv::platform

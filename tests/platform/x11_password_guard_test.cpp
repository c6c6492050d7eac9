#include "platform/x11/password_guard.h"

// GoogleTest first: Xlib's macros (None, Bool, Status) would break its headers.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "child_process.h"
#include "platform/test_display.h"
#include "platform/x11/focus.h"
#include "temp_folder.h"

namespace qv::platform {
namespace {

using testing::Background;
using testing::eventually;
using testing::run_program;
using testing::TestDisplay;

// The guard's answer in words, for readable failures.
std::string told(const std::expected<FocusedControl, NoControl>& answer) {
    if (answer) {
        if (!answer->is_password) return "a control of unknown kind";
        return *answer->is_password ? "a password field" : "another control";
    }
    return answer.error() == NoControl::kNone ? "no control" : "no answer in time";
}

// A plain X window of this test that names `owner` as its program (_NET_WM_PID), as a program
// does that draws with Xlib alone.
class PlainWindow {
  public:
    PlainWindow(const std::string& display_name, unsigned long owner)
        : client_(XOpenDisplay(display_name.c_str())) {
        if (!client_) return;
        window_ = XCreateSimpleWindow(client_, DefaultRootWindow(client_), 0, 0, 50, 50, 0, 0, 0);
        XChangeProperty(client_, window_, XInternAtom(client_, "_NET_WM_PID", False), XA_CARDINAL,
                        32, PropModeReplace, reinterpret_cast<const unsigned char*>(&owner), 1);
        XMapWindow(client_, window_);
        XSync(client_, False);
    }
    ~PlainWindow() {
        if (client_) XCloseDisplay(client_);
    }
    PlainWindow(const PlainWindow&) = delete;
    PlainWindow& operator=(const PlainWindow&) = delete;

    Window id() const { return window_; }

  private:
    Display* client_;
    Window window_ = 0;
};

// A private desktop with a session bus and its accessibility bus, and the GTK text probe on it
// (a text view focused first, and a password entry).
class PasswordGuardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(display.name().empty()) << display.error();
        const std::string address = "unix:path=" + (home / "bus").string();
        bus = std::make_unique<Background>(
            std::vector<std::string>{"dbus-daemon", "--session", "--nofork",
                                     "--address=" + address},
            std::vector<std::string>{});
        ASSERT_TRUE(eventually([&] { return std::filesystem::exists(home / "bus"); }))
            << "the session bus";
        // The guard's AT-SPI connection reads these from the environment.
        setenv("DISPLAY", display.name().c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", home.path().c_str(), 1);
        env = {"DISPLAY=" + display.name(), "DBUS_SESSION_BUS_ADDRESS=" + address,
               "XDG_RUNTIME_DIR=" + home.path().string(), "HOME=" + home.path().string(),
               "NO_AT_BRIDGE=0"};
        launcher = std::make_unique<Background>(
            std::vector<std::string>{"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"},
            env);
        probe = std::make_unique<Background>(
            std::vector<std::string>{QV_TEXT_PROBE, "--out", (home / "typed.txt").string()}, env,
            "", true);
        auto opened_focus = open_x11_focus(display.name().c_str());
        ASSERT_TRUE(opened_focus) << opened_focus.error();
        focus = std::move(*opened_focus);
        auto opened = open_x11_password_guard(*focus, display.name().c_str());
        ASSERT_TRUE(opened) << opened.error();
        guard = std::move(*opened);
        ASSERT_TRUE(eventually([&] { return answer() == "another control"; }))
            << "the probe's text view in front, told by the guard";
        probe_window = *focus->foreground_window();
    }

    std::string answer() { return told(guard->focused_control()); }

    // Whether the program `pid` shows a window on the accessibility bus (a program takes its name
    // there a moment before it shows its objects), asked as any client would.
    bool shows_windows(pid_t pid) {
        const auto address =
            run_program({"gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                         "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"},
                        env);
        const auto quote = address.out.find('\'');
        if (address.status != 0 || quote == std::string::npos) return false;
        const std::string bus_address =
            address.out.substr(quote + 1, address.out.find('\'', quote + 1) - quote - 1);
        const auto ask = [&](const std::string& dest, const std::string& path,
                             const std::string& method, std::vector<std::string> args) {
            std::vector<std::string> argv = {"gdbus",    "call", "--address",     bus_address,
                                             "--dest",   dest,   "--object-path", path,
                                             "--method", method};
            argv.insert(argv.end(), args.begin(), args.end());
            return run_program(argv, env).out;
        };
        const std::string bus_name = "org.freedesktop.DBus", bus_path = "/org/freedesktop/DBus";
        const std::string names = ask(bus_name, bus_path, bus_name + ".ListNames", {});
        for (std::size_t at = names.find("':"); at != std::string::npos;
             at = names.find("':", at + 1)) {
            const std::string name = names.substr(at + 1, names.find('\'', at + 1) - at - 1);
            if (ask(bus_name, bus_path, bus_name + ".GetConnectionUnixProcessID", {name}) ==
                    "(uint32 " + std::to_string(pid) + ",)\n" &&
                ask(name, "/org/a11y/atspi/accessible/root",
                    "org.a11y.atspi.Accessible.GetChildren", {})
                        .find("objectpath") != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    bool bring_to_front(Window window) {
        return eventually([&] {
            focus->set_foreground_window(window);
            const auto front = focus->foreground_window();
            return front && focus->is_same_window(*front, window);
        });
    }

    TestDisplay display{TestDisplay::Manager::Openbox};
    qv::testing::TempFolder home;
    std::vector<std::string> env;  // what the desktop's programs see
    std::unique_ptr<Background> bus, launcher, probe;
    std::unique_ptr<Focus> focus;
    Window probe_window = 0;
    std::unique_ptr<PasswordGuard> guard;
};

TEST_F(PasswordGuardTest, TellsAPasswordEntryFromATextField) {
    probe->write_input("focus password\n");
    EXPECT_TRUE(eventually([&] { return answer() == "a password field"; }));
    probe->write_input("focus text\n");
    EXPECT_TRUE(eventually([&] { return answer() == "another control"; }));
}

// A program on the accessibility bus that does not say what has its focus may be showing a
// password field: that is not taken for "no password field", as a program not on the bus is.
TEST_F(PasswordGuardTest, AProgramOnTheBusThatDoesNotSayIsToldFromOneNotOnIt) {
    probe->write_input("focus password\n");
    ASSERT_TRUE(eventually([&] { return answer() == "a password field"; }));

    // Stopped, as a program too busy to answer.
    ASSERT_EQ(kill(probe->pid(), SIGSTOP), 0);
    EXPECT_EQ(answer(), "no answer in time");
    ASSERT_EQ(kill(probe->pid(), SIGCONT), 0);

    struct Case {
        const char* name;
        pid_t owner;
        const char* answer;
    };
    const Case cases[] = {
        // The session bus's daemon: a program that is not on the accessibility bus.
        {"a program not on the bus", bus->pid(), "no control"},
        // The probe's own window is not active: to the probe, the focus is elsewhere.
        {"a program on the bus that has not taken the focus", probe->pid(), "no answer in time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlainWindow window(display.name(), static_cast<unsigned long>(c.owner));
        ASSERT_TRUE(bring_to_front(window.id())) << "the plain window in front";
        // The probe may not have taken in yet that its window lost the focus.
        std::string last;
        EXPECT_TRUE(eventually([&] { return (last = answer()) == c.answer; }))
            << "last answer: " << last;
    }

    // Once it has the focus back, it says so.
    ASSERT_TRUE(bring_to_front(probe_window)) << "the probe's window in front";
    EXPECT_TRUE(eventually([&] { return answer() == "a password field"; }));
}

// GTK 4 offers no Collection interface and marks nothing inside its windows as showing; it gives
// an entry whose text is hidden the role of any text field.
TEST_F(PasswordGuardTest, TellsGtk4PasswordFieldsFromTextFields) {
    Background gtk4({QV_PYTHON, QV_GTK4_PROBE}, env, "", true);
    ASSERT_TRUE(eventually([&] {
        const auto front = focus->foreground_window();
        return front && !focus->is_same_window(*front, probe_window);
    })) << "the GTK 4 window in front";
    struct Case {
        const char* line;
        const char* answer;
    };
    const Case cases[] = {
        {"focus password\n", "a password field"},  // a PasswordEntry
        {"focus entry\n", "another control"},
        {"focus hidden\n", "a password field"},  // an Entry with its visibility off
        {"focus view\n", "another control"},     // a TextView
        // Nothing focused where password fields are shown: the focus may go to one.
        {"focus none\n", "no answer in time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        gtk4.write_input(c.line);
        std::string last;
        EXPECT_TRUE(eventually([&] { return (last = answer()) == c.answer; }))
            << "last answer: " << last;
    }
}

// gvim shows the bus its window, a filler and menus, nothing focused and no window active: with no
// password field there is nothing to protect, which is answered at once.
TEST_F(PasswordGuardTest, AProgramOnTheBusWithNoPasswordFieldInItsWindowIsAnswered) {
    Background gvim({"gvim", "-f", "-u", "NONE", "-U", "NONE", "-N"}, env);
    ASSERT_TRUE(eventually([&] { return shows_windows(gvim.pid()); }))
        << "gvim's window on the bus";
    ASSERT_TRUE(eventually([&] {
        const auto front = focus->foreground_window();
        return front && !focus->is_same_window(*front, probe_window);
    })) << "gvim's window in front";
    EXPECT_EQ(answer(), "no control");
}

// The same trees, shown with and without the Collection interface (without it the guard walks the
// tree), get the same answers.
TEST_F(PasswordGuardTest, TheWalkAnswersAsTheCollectionInterfaceDoes) {
    // The protocol's numbers. Roles: application, frame, panel, password text, text; states:
    // active, focused, showing, visible.
    const std::string app = R"({"role":75,"children":[)",
                      frame = R"({"role":23,"states":[1,25,30],"children":[)",
                      idle_frame = R"({"role":23,"states":[25,30],"children":[)",
                      password = R"({"role":40,"states":[25,30]})",
                      focused_password = R"({"role":40,"states":[12,25,30]})",
                      focused_text = R"({"role":61,"states":[12,25,30]})",
                      text = R"({"role":61,"states":[25,30]})";
    struct Case {
        const char* name;
        std::string tree;
        const char* answer;
    };
    const Case cases[] = {
        {"a focused text field", app + frame + text + "," + focused_text + "]}]}",
         "another control"},
        {"a focused password field with a focused text field below another focused object",
         app + frame + focused_password + R"(,{"role":39,"states":[12,25,30],"children":[)" +
             focused_text + "]}]}]}",
         "a password field"},
        {"a focused text field that shows other characters than it holds",
         app + frame + R"({"role":61,"states":[12,25,30],"text":"abc","shown":"***"}]}]})",
         "a password field"},
        {"a focused text field that shows what it holds",
         app + frame + R"({"role":61,"states":[12,25,30],"text":"aaa","shown":"aaa"}]}]})",
         "another control"},
        {"a focused password field of a window that is not active",
         app + idle_frame + focused_password + "]}," + frame + focused_text + "]}]}",
         "another control"},
        {"a focused text field inside a window that shows only itself",
         app + frame + R"({"role":39,"states":[30],"children":[{"role":61,"states":[12,30]}]}]}]})",
         "another control"},
        {"nothing focused and no password field", app + frame + text + "]}]}", "no control"},
        {"no window active and no password field", app + idle_frame + text + "]}]}", "no control"},
        {"nothing focused and a password field", app + frame + text + "," + password + "]}]}",
         "no answer in time"},
    };
    for (const Case& c : cases) {
        for (const bool collection : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (collection ? ", by Collection" : ", by a walk"));
            std::vector<std::string> argv = {QV_PYTHON, QV_ATSPI_TREE_PROBE, "--tree", c.tree};
            if (collection) argv.emplace_back("--collection");
            Background tree(argv, env, "", true);
            ASSERT_TRUE(eventually([&] { return shows_windows(tree.pid()); }))
                << "the tree on the bus";
            PlainWindow window(display.name(), static_cast<unsigned long>(tree.pid()));
            ASSERT_TRUE(bring_to_front(window.id())) << "the tree's window in front";
            std::string last;
            EXPECT_TRUE(eventually([&] { return (last = answer()) == c.answer; }))
                << "last answer: " << last;
        }
    }
}

// A browser embeds a web page's objects from the page's own process: the field is found there.
TEST_F(PasswordGuardTest, TellsAPasswordInputOfAWebPageFromATextInput) {
    Background web({QV_WEB_PROBE}, env, "", true);
    EXPECT_TRUE(eventually([&] { return answer() == "a password field"; }))
        << "the page's password input focused, in front";
    web.write_input("focus text\n");
    EXPECT_TRUE(eventually([&] { return answer() == "another control"; }));
}

// Chromium joins the bus with its windows empty until its accessibility is turned on; then it
// marks no window active and a focused object in every window, its hidden ones too.
TEST_F(PasswordGuardTest, TellsChromiumsPasswordInputAndPassesOneThatExposesNothing) {
    // The desktop's switch that has such programs join the bus.
    ASSERT_EQ(run_program({"gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                           "/org/a11y/bus", "--method", "org.freedesktop.DBus.Properties.Set",
                           "org.a11y.Status", "IsEnabled", "<true>"},
                          env)
                  .status,
              0);
    struct Case {
        const char* name;
        bool accessibility;
        const char* focused;
        const char* after_tab;  // the text input next to it; null: not asked
    };
    const Case cases[] = {
        {"with its accessibility on", true, "a password field", "another control"},
        {"with nothing built", false, "no control", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv = {"chromium",
                                         "--user-data-dir=" + (home / c.name).string(),
                                         "--no-first-run",
                                         "--disable-gpu",
                                         "--disable-sync",
                                         "--disable-background-networking",
                                         "--disable-component-update"};
        // Chromium starts as root only without its sandbox; the project's users are not root.
        if (geteuid() == 0) argv.emplace_back("--no-sandbox");
        if (c.accessibility) argv.emplace_back("--force-renderer-accessibility");
        argv.emplace_back("data:text/html,<input type=password autofocus><input>");
        Background browser(argv, env);
        std::string last;
        EXPECT_TRUE(eventually([&] { return (last = answer()) == c.focused; }))
            << "last answer: " << last;
        if (!c.after_tab) continue;
        ASSERT_EQ(run_program({"xdotool", "key", "Tab"}, env).status, 0);
        EXPECT_TRUE(eventually([&] { return (last = answer()) == c.after_tab; }))
            << "last answer: " << last;
    }
}

TEST(X11PasswordGuard, WithoutAnAccessibilityBusEveryControlIsNoPasswordField) {
    TestDisplay display(TestDisplay::Manager::Absent);
    ASSERT_FALSE(display.name().empty()) << display.error();
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    auto focus = open_x11_focus(display.name().c_str());
    ASSERT_TRUE(focus);
    auto guard = open_x11_password_guard(**focus, display.name().c_str());
    ASSERT_TRUE(guard);
    // The focus on a window of another program.
    PlainWindow window(display.name(), 1);
    Display* client = XOpenDisplay(display.name().c_str());
    ASSERT_NE(client, nullptr);
    XSetInputFocus(client, window.id(), RevertToNone, CurrentTime);
    XSync(client, False);
    XCloseDisplay(client);
    ASSERT_EQ((*focus)->foreground_window(), window.id());

    EXPECT_EQ(told((*guard)->focused_control()), "no control");
    EXPECT_EQ(open_x11_password_guard(**focus, ":9999").error(), "Cannot open X display \":9999\"");
}

}  // namespace
}  // namespace qv::platform

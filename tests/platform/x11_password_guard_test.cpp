#include "platform/x11/password_guard.h"

// GoogleTest first: Xlib's macros (None, Bool, Status) would break its headers.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/child_process.h"
#include "platform/test_display.h"
#include "platform/x11/focus.h"
#include "temp_folder.h"

namespace qv::platform {
namespace {

using testing::Background;
using testing::eventually;
using testing::TestDisplay;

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
        ASSERT_TRUE(eventually([&] { return std::filesystem::exists(home / "bus"); }));
        // The guard's AT-SPI connection reads these from the environment.
        setenv("DISPLAY", display.name().c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", home.path().c_str(), 1);
        const std::vector<std::string> env{"DISPLAY=" + display.name(),
                                           "DBUS_SESSION_BUS_ADDRESS=" + address,
                                           "XDG_RUNTIME_DIR=" + home.path().string(),
                                           "HOME=" + home.path().string(), "NO_AT_BRIDGE=0"};
        launcher = std::make_unique<Background>(
            std::vector<std::string>{"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"},
            env);
        probe = std::make_unique<Background>(
            std::vector<std::string>{QV_TEXT_PROBE, "--out", (home / "typed.txt").string()}, env,
            "", true);
        auto opened_focus = open_x11_focus(display.name().c_str());
        ASSERT_TRUE(opened_focus) << opened_focus.error();
        focus = std::move(*opened_focus);
        ASSERT_TRUE(eventually([&] { return focus->foreground_window().has_value(); }));
        auto opened = open_x11_password_guard(*focus, display.name().c_str());
        ASSERT_TRUE(opened) << opened.error();
        guard = std::move(*opened);
    }

    std::optional<bool> is_password() {
        const auto control = guard->focused_control();
        if (!control) return std::nullopt;
        return control->is_password;
    }

    TestDisplay display{TestDisplay::Manager::Openbox};
    qv::testing::TempFolder home;
    std::unique_ptr<Background> bus, launcher, probe;
    std::unique_ptr<Focus> focus;
    std::unique_ptr<PasswordGuard> guard;
};

TEST_F(PasswordGuardTest, TellsAPasswordEntryFromATextField) {
    EXPECT_TRUE(eventually([&] { return is_password() == false; }));
    probe->write_input("focus password\n");
    EXPECT_TRUE(eventually([&] { return is_password() == true; }));
    probe->write_input("focus text\n");
    EXPECT_TRUE(eventually([&] { return is_password() == false; }));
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
    Display* client = XOpenDisplay(display.name().c_str());
    ASSERT_NE(client, nullptr);
    const Window window =
        XCreateSimpleWindow(client, DefaultRootWindow(client), 0, 0, 50, 50, 0, 0, 0);
    const unsigned long other_pid = 1;
    XChangeProperty(client, window, XInternAtom(client, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&other_pid), 1);
    XMapWindow(client, window);
    XSync(client, False);
    XSetInputFocus(client, window, RevertToNone, CurrentTime);
    XSync(client, False);
    ASSERT_EQ((*focus)->foreground_window(), window);

    EXPECT_EQ((*guard)->focused_control(), std::nullopt);
    XCloseDisplay(client);
    EXPECT_EQ(open_x11_password_guard(**focus, ":9999").error(), "Cannot open X display \":9999\"");
}

}  // namespace
}  // namespace qv::platform

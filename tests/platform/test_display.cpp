#include "platform/test_display.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "child_process.h"
#include "platform/wm_state.h"

namespace qv::testing {
namespace {

using namespace std::chrono_literals;

// How long the server and the manager are each given to come up: a busy machine can take many
// seconds to start a program.
constexpr auto kPieceWait = 60s;

// A manager is up once it manages a window that is mapped now. It announces itself before it
// manages anything, and a window mapped during its start stays unmanaged, so a fresh probe window
// is tried each time.
bool manager_manages_new_windows(Display* display) {
    const Window probe =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(display, probe);
    XSync(display, False);
    bool managed = false;
    for (int i = 0; i < 20 && !managed; ++i) {
        std::this_thread::sleep_for(10ms);
        managed = has_wm_state(display, probe);
    }
    XDestroyWindow(display, probe);
    XSync(display, False);
    return managed;
}

}  // namespace

TestDisplay::TestDisplay(Manager manager) {
    start_server();
    if (!name_.empty() && manager == Manager::Openbox) start_openbox();
}

TestDisplay::~TestDisplay() {
    stop_program(manager_pid_);
    stop_program(server_pid_);
}

void TestDisplay::start_server() {
    int fds[2];
    // Only the write end reaches Xvfb, which writes its display number there.
    if (pipe2(fds, O_CLOEXEC) != 0 || fcntl(fds[1], F_SETFD, 0) != 0) {
        error_ = "pipe failed";
        return;
    }
    server_pid_ = spawn_program({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                 "1024x768x24", "-nolisten", "tcp", "-noreset"},
                                {});
    close(fds[1]);
    if (server_pid_ <= 0) {
        close(fds[0]);
        error_ = "cannot start Xvfb";
        return;
    }
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + kPieceWait;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c = 0;
        if (read(fds[0], &c, 1) != 1) break;
        if (c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        error_ = "Xvfb did not report its display within 60 s";
        return;
    }
    name_ = ":" + number;
}

void TestDisplay::start_openbox() {
    const std::string display_env = "DISPLAY=" + name_;
    manager_pid_ = spawn_program({"openbox", "--sm-disable"}, {display_env});
    Display* display = XOpenDisplay(name_.c_str());
    bool ready = false;
    const auto deadline = std::chrono::steady_clock::now() + kPieceWait;
    while (display && manager_pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
        if (manager_manages_new_windows(display)) {
            ready = true;
            break;
        }
    }
    if (display) XCloseDisplay(display);
    if (!ready) {
        error_ = "openbox did not come up within 60 s";
        name_.clear();
    }
}

}  // namespace qv::testing

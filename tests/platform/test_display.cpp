#include "platform/test_display.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/wm_state.h"

extern char** environ;

namespace qv::testing {
namespace {

using namespace std::chrono_literals;

// Starts `argv` with `extra_env` ("NAME=value") in place of the inherited values of those names;
// its standard streams go to /dev/null.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env_text(extra_env);
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& x : extra_env) replaced = replaced || x.starts_with(name);
        if (!replaced) env_text.push_back(entry);
    }
    std::vector<char*> env;
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);

    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

void stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    pid = -1;
}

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
    stop(manager_pid_);
    stop(server_pid_);
}

void TestDisplay::start_server() {
    int fds[2];
    // Only the write end reaches Xvfb, which writes its display number there.
    if (pipe2(fds, O_CLOEXEC) != 0 || fcntl(fds[1], F_SETFD, 0) != 0) {
        error_ = "pipe failed";
        return;
    }
    server_pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                         "1024x768x24", "-nolisten", "tcp", "-noreset"},
                        {});
    close(fds[1]);
    if (server_pid_ <= 0) {
        close(fds[0]);
        error_ = "cannot start Xvfb";
        return;
    }
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + 15s;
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
        error_ = "Xvfb did not report its display";
        return;
    }
    name_ = ":" + number;
}

void TestDisplay::start_openbox() {
    const std::string display_env = "DISPLAY=" + name_;
    manager_pid_ = spawn({"openbox", "--sm-disable"}, {display_env});
    Display* display = XOpenDisplay(name_.c_str());
    bool ready = false;
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (display && manager_pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
        if (manager_manages_new_windows(display)) {
            ready = true;
            break;
        }
    }
    if (display) XCloseDisplay(display);
    if (!ready) {
        error_ = "openbox did not come up";
        name_.clear();
    }
}

}  // namespace qv::testing

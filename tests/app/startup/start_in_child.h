#pragma once
// Runs a start-up in a forked child of the test, so that a start that hangs or ends the process
// ends only the child: the test waits for it up to a bound and stops it by its PID after that.
// The start is start_application's own, with the in-memory desktop and the shell the test gives.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/startup/start_application.h"
#include "platform/fake/desktop.h"

namespace qv::testing {

// How the child ended.
struct StartEnd {
    bool timed_out = false;  // still running at the bound, and killed
    int signal = 0;          // the signal that ended it, or 0
    int status = -1;         // its exit status, when it exited

    std::string describe() const {
        if (timed_out) return "did not end in time and was killed";
        if (signal != 0) return "died of signal " + std::to_string(signal);
        return "exited with status " + std::to_string(status);
    }
};

// Runs `body` in a forked child and ends the child with what it returns. Only the calling thread
// goes on in the child, so `body` must not wait for another thread of the test.
inline StartEnd start_in_child(const std::function<int()>& body, std::chrono::milliseconds bound) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return StartEnd{.status = -1};
    if (child == 0) ::_exit(body());

    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    StartEnd end;
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        end.timed_out = true;
    } else if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
    } else if (WIFEXITED(status)) {
        end.status = WEXITSTATUS(status);
    }
    return end;
}

// Runs start_application with the shell `make_shell` gives; a start that returns (it failed)
// writes "start_application returned: " and its error to standard error and gives `failed`.
inline int start_with(const std::function<std::unique_ptr<shell::Builder>()>& make_shell,
                      int failed) {
    static platform::FakeDesktop fakes;
    startup::Backends backends{
        .make_shell = [&](const startup::ShellSettings&) { return make_shell(); },
        .open_desktop = []() -> std::expected<platform::Desktop, std::string> {
            return fakes.desktop;
        },
        .claim_instance = {},
        .updater_settings = {},
    };
    auto started = startup::start_application(backends);
    std::fprintf(stderr, "start_application returned: %s\n",
                 started ? "without an error" : started.error().text().c_str());
    return failed;
}

}  // namespace qv::testing

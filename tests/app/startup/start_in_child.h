#pragma once
// Runs a start-up in a forked child of the test, so that a start that hangs or ends the process
// ends only the child: the test waits for it up to a bound and stops it by its PID after that.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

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

}  // namespace qv::testing

/*
 * Runs other programs for tests on POSIX. Each launch goes through start(), which joins the extra
 * environment to the inherited one, wires the standard streams to pipes or /dev/null and returns
 * the PID with the parent's pipe ends. run_program feeds input, collects output until a deadline
 * and reaps the child itself; spawn_program hands the PID to the caller, to be ended with
 * stop_program, as Background's destructor does for its own.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace qv::testing {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> merged_environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env(extra);
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // The name keeps its "=", so an extra "DISPLAY=:5" drops the inherited "DISPLAY=:0" but
        // not "DISPLAY_X=1".
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& x : extra) replaced = replaced || x.starts_with(name);
        if (!replaced) env.push_back(entry);
    }
    return env;
}

// Starts the program with pipes for its standard input and output (-1 when not wanted).
pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
            int* in_fd, int* out_fd) {
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    // Close-on-exec keeps the pipe ends themselves out of started programs; the copies dup2 makes
    // on 0 and 1 do not carry the flag and stay open. A stray write end in a child would hold off
    // end of file.
    if (in_fd && pipe2(in, O_CLOEXEC) != 0) return -1;
    if (out_fd && pipe2(out, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in_fd) {
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    if (out_fd) {
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The pointer array refers into these strings, so they must stay unchanged until the spawn is
    // done.
    auto env_text = merged_environment(extra_env);
    std::vector<char*> env;
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (in_fd) {
        close(in[0]);
        *in_fd = in[1];
    }
    if (out_fd) {
        // While the parent held this write end, its reads would not reach end of file after the
        // child exits.
        close(out[1]);
        *out_fd = out[0];
    }
    return pid;
}

}  // namespace

void stop_program(pid_t& pid) {
    // kill() takes 0 and -1 as whole groups of processes, so the PID of a failed start must not
    // get that far.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(5ms);
    }
    pid = -1;
}

pid_t spawn_program(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    return start(argv, env, nullptr, nullptr);
}

bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

Finished run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     const std::string& input, std::chrono::milliseconds limit) {
    signal(SIGPIPE, SIG_IGN);  // a program that ignores its input closes the pipe early
    int in_fd = -1, out_fd = -1;
    Finished result;
    const pid_t pid = start(argv, env, &in_fd, &out_fd);
    if (pid <= 0) return result;
    // Input is written on its own thread because a child may fill its output pipe before it has
    // read all its input; writing first and reading afterwards would leave both sides waiting.
    std::thread feeder([in_fd, &input] {
        std::size_t done = 0;
        while (done < input.size()) {
            const ssize_t n = write(in_fd, input.data() + done, input.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        close(in_fd);
    });
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // This also keeps a negative timeout from poll(), which would take it as no limit.
        if (left <= 0ms) break;
        pollfd p{out_fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        const ssize_t n = read(out_fd, buffer, sizeof buffer);
        if (n <= 0) break;
        result.out.append(buffer, static_cast<std::size_t>(n));
    }
    close(out_fd);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(2ms);
    }
    // 0 means the child is still running at the deadline. If the loop above has already reaped it,
    // this call returns -1 and leaves the collected status as it was. Death by a signal also gives
    // -1, while exit code 3 gives 3.
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        result.status = -1;
    } else {
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The child's read end is closed by now, so a write blocked on a full pipe fails and the
    // thread ends. The join must come before the return because the thread uses `input` by
    // reference.
    feeder.join();
    return result;
}

Background::Background(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& input, bool keep_input) {
    signal(SIGPIPE, SIG_IGN);
    pid_ = start(argv, env, &input_, nullptr);
    write_input(input);
    if (!keep_input && input_ >= 0) {
        close(input_);
        input_ = -1;
    }
}

void Background::write_input(const std::string& text) {
    std::size_t done = 0;
    while (pid_ > 0 && input_ >= 0 && done < text.size()) {
        const ssize_t n = write(input_, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

Background::~Background() {
    // Closing first lets a program that reads its input see end of file before SIGTERM arrives.
    if (input_ >= 0) close(input_);
    stop_program(pid_);
}

}  // namespace qv::testing

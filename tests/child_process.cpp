/*
 * Starts other programs for the tests, feeds and reads them through pipes, and sees that they end.
 * `start` does the spawning for all the ways to run a program; `run_in_child` forks instead, to
 * run a function of the test itself. A child is waited for through `wait_for_end` with a limit,
 * and one still running then is killed and reaped. SIGPIPE is ignored for the whole process by
 * `run_program` and `Background`, but only held back around a single write by
 * `ChildProcess::send`.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace qv::testing {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> merged_environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env(extra);
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // The name keeps its "=", so an extra "PATHS=x" does not replace the inherited "PATH=".
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& x : extra) replaced = replaced || x.starts_with(name);
        if (!replaced) env.push_back(entry);
    }
    return env;
}

// Where a started program's standard streams go.
struct Streams {
    int* input = nullptr;   // receives the write end of a pipe to its standard input
    int* output = nullptr;  // receives the read end of a pipe from its standard output
    const std::filesystem::path* errors = nullptr;  // its standard error, else /dev/null
};

// Starts the program; the streams not asked for are on /dev/null. -1 when it cannot start.
pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
            const Streams& streams) {
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    // The child gets only the copies that dup2 makes, which do not carry the close-on-exec flag.
    // Without the flag it would also inherit the write end of its own input pipe and never see
    // that input end.
    if (streams.input && ::pipe2(in, O_CLOEXEC) != 0) return -1;
    if (streams.output && ::pipe2(out, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (streams.input) {
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    if (streams.output) {
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2,
                                     streams.errors ? streams.errors->c_str() : "/dev/null",
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // `env` holds pointers into these strings, so `env_text` must live until posix_spawnp has
    // returned.
    auto env_text = merged_environment(extra_env);
    std::vector<char*> env;
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    std::fflush(nullptr);
    pid_t pid = -1;
    // posix_spawnp returns its error instead of setting errno, and searches PATH when the
    // program's name has no slash.
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (streams.input) {
        ::close(in[0]);
        *streams.input = in[1];
    }
    // The parent must give up the write end: while it held one itself, reading the child's output
    // would never come to an end.
    if (streams.output) {
        ::close(out[1]);
        *streams.output = out[0];
    }
    return pid;
}

struct Waited {
    bool ended = false;      // false: it still runs at the limit
    std::optional<int> raw;  // its wait status, when it was ours to reap
};

// Waits up to `limit` for `pid` to end and reaps it.
Waited wait_for_end(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int raw = 0;
        const pid_t waited = ::waitpid(pid, &raw, WNOHANG);
        if (waited == pid) return {.ended = true, .raw = raw};
        // Reaped elsewhere already: its PID may be another process's now, never to be killed.
        if (waited < 0 && errno != EINTR) return {.ended = true, .raw = std::nullopt};
        // Tested after waitpid, so a limit of 0 still reaps a child that has already ended.
        if (std::chrono::steady_clock::now() >= deadline) return {};
        std::this_thread::sleep_for(5ms);
    }
}

// SIGKILL cannot be caught or ignored, so the wait without a limit comes to an end. Call it only
// for a child not yet reaped, whose PID is still its own.
void kill_and_reap(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Writes all of `text` to `fd`; a reader that has gone ends it early, without a SIGPIPE.
void write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    // A write may take only part of the text; the loop goes on from there. A negative `fd` writes
    // nothing.
    while (fd >= 0 && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A closed pipe arrives here as a failed write only because the callers have set SIGPIPE
        // to be ignored beforehand.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

pid_t spawn_program(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    return start(argv, env, {});
}

void stop_program(pid_t& pid) {
    // kill with 0 or -1 would signal the whole process group, or every process it may reach.
    // Setting `pid` to -1 below makes a second call do nothing.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    if (!wait_for_end(pid, 5s).ended) kill_and_reap(pid);
    pid = -1;
}

bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    // One last look after the deadline, for a condition that came true during the final sleep.
    return done();
}

// Input is written by a thread of its own while this one reads the output. Done in turn, both
// programs could block for good, each on a full pipe that the other is not reading. One deadline
// covers the reading and the wait for the end.
Finished run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     const std::string& input, std::chrono::milliseconds limit) {
    ::signal(SIGPIPE, SIG_IGN);  // a program that ignores its input closes the pipe early
    int in_fd = -1, out_fd = -1;
    Finished result;
    const pid_t pid = start(argv, env, {.input = &in_fd, .output = &out_fd});
    if (pid <= 0) return result;
    // `input` is captured by reference, so the thread must be joined before this function returns.
    // Closing the pipe tells the program that its input is complete.
    std::thread feeder([in_fd, &input] {
        write_all(in_fd, input);
        ::close(in_fd);
    });
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) break;
        pollfd p{out_fd, POLLIN, 0};
        // poll also returns when the program has closed its output; the read then gives 0 and ends
        // the loop.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        const ssize_t n = ::read(out_fd, buffer, sizeof buffer);
        if (n <= 0) break;
        result.out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out_fd);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const auto end = wait_for_end(pid, std::max(left, 0ms));
    // Before the join: a feeder blocked on a full pipe gets free once the program, and with it the
    // reading end, is gone.
    if (!end.ended) kill_and_reap(pid);
    // -1 stands for any end other than a normal exit, such as a signal or the kill above.
    result.status = end.raw && WIFEXITED(*end.raw) ? WEXITSTATUS(*end.raw) : -1;
    feeder.join();
    return result;
}

Background::Background(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& input, bool keep_input) {
    ::signal(SIGPIPE, SIG_IGN);
    pid_ = start(argv, env, {.input = &input_});
    write_input(input);
    // With `keep_input` the pipe stays open until the destructor, for a program that runs until
    // its input ends or is to get more through `write_input`.
    if (!keep_input && input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
}

void Background::write_input(const std::string& text) {
    if (pid_ > 0) write_all(input_, text);
}

Background::~Background() {
    if (input_ >= 0) ::close(input_);
    stop_program(pid_);
}

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments,
                           const std::filesystem::path& error_file)
    : error_file_(error_file) {
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid_ = start(argv, {}, {.input = &input_, .output = &output_, .errors = &error_file_});
    // A constructed object therefore always had a running program behind it.
    if (pid_ <= 0) throw std::runtime_error("cannot start " + program.string());
}

bool ChildProcess::send(const std::string& line) {
    if (input_ < 0) return false;
    const std::string text = line + "\n";
    // A child that has gone raises SIGPIPE on the write: blocked here, and taken before the mask
    // is put back, so the test sees a failed write instead.
    sigset_t pipe_only, previous;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    // SIGPIPE from a write goes to the writing thread, so blocking it in this thread is enough and
    // other threads keep their masks.
    pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
    const bool sent =
        ::write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    timespec none{};
    // With a zero time-out this takes a pending SIGPIPE and does not wait for one. Left pending,
    // it would be delivered as soon as the old mask is back.
    while (sigtimedwait(&pipe_only, nullptr, &none) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return sent;
}

void ChildProcess::close_input() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // The buffer is searched before the pipe is touched, so lines that arrived together come
        // out one by one, even after the output has closed. The newline is removed; a last piece
        // without one is never returned.
        if (const auto end = buffer_.find('\n'); end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        if (output_ < 0) return std::nullopt;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd ready{.fd = output_, .events = POLLIN, .revents = 0};
        // After a time-out or an interrupted poll, the check of the time left decides whether to
        // go on.
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[4096];
        const ssize_t n = ::read(output_, chunk, sizeof chunk);
        if (n <= 0) {
            ::close(output_);
            output_ = -1;
            continue;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

std::optional<std::string> ChildProcess::read_until(const std::string& prefix,
                                                    std::chrono::milliseconds limit) {
    // The limit is for the whole search: if the first line takes 300 ms of 1000, the next may take
    // 700. Lines without the prefix are discarded.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        auto line = read_line(left);
        if (!line) return std::nullopt;
        if (line->starts_with(prefix)) return line;
    }
}

int ChildProcess::stop(std::chrono::milliseconds limit) {
    // A repeated call changes nothing and gives the status kept from the first.
    if (pid_ <= 0) return status_;
    // The end of its input is the only request to end that the child gets; past the limit it is
    // killed. Its output is not read meanwhile, so a child with more to write than the pipe holds
    // stays blocked until then.
    close_input();
    const auto end = wait_for_end(pid_, limit);
    if (!end.ended) kill_and_reap(pid_);
    pid_ = 0;
    if (output_ >= 0) ::close(output_);
    output_ = -1;
    status_ = end.raw && WIFEXITED(*end.raw) ? WEXITSTATUS(*end.raw) : -1;
    return status_;
}

std::string ChildProcess::errors() const {
    std::ifstream in(error_file_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ChildEnd::describe() const {
    if (timed_out) return "did not end in time and was killed";
    if (status) return "exited with status " + std::to_string(*status);
    if (signal) return "died of signal " + std::to_string(*signal);
    return "could not be started";
}

ChildEnd run_in_child(const std::function<int()>& body, std::chrono::milliseconds limit) {
    // Otherwise the child would inherit a copy of text still in the buffers, and a flush in `body`
    // would print it a second time.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return {};
    // _exit skips exit handlers and static destructors, which belong to the parent. Only the low
    // eight bits of the result arrive: 256 is seen as 0.
    if (child == 0) ::_exit(body());
    ChildEnd end;
    const auto waited = wait_for_end(child, limit);
    if (!waited.ended) {
        kill_and_reap(child);
        end.timed_out = true;
    } else if (waited.raw && WIFEXITED(*waited.raw)) {
        end.status = WEXITSTATUS(*waited.raw);
    } else if (waited.raw && WIFSIGNALED(*waited.raw)) {
        end.signal = WTERMSIG(*waited.raw);
    }
    return end;
}

}  // namespace qv::testing

#include "shell/restart.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>

extern char** environ;

namespace qv::shell {
namespace {

// Only async-signal-safe calls from here on: the parent has other threads.
[[noreturn]] void wait_then_exec(int parent_gone, long max_fd, const char* path, char** argv) {
    // Everything but the standard streams and the pipe closes, so no lock, socket or bus
    // connection of the old process outlives it through this one.
#ifdef SYS_close_range
    bool closed =
        parent_gone > 3 ? syscall(SYS_close_range, 3u, unsigned(parent_gone - 1), 0u) == 0 : true;
    closed = closed && syscall(SYS_close_range, unsigned(parent_gone + 1), ~0u, 0u) == 0;
#else
    bool closed = false;
#endif
    if (!closed) {
        for (long fd = 3; fd < max_fd; ++fd) {
            if (fd != parent_gone) ::close(static_cast<int>(fd));
        }
    }
    // The write end lives only in the parent; end of file means the parent has ended.
    pollfd wait{parent_gone, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&wait, 1, 60'000);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) _exit(1);
    ::close(parent_gone);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    ::execve(path, argv, environ);
    _exit(127);
}

}  // namespace

std::vector<std::string> this_process_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    for (std::size_t start = 0; start < all.size();) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        arguments.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

std::filesystem::path this_process_executable() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

std::expected<pid_t, std::string> start_after_this_process(
    const std::filesystem::path& executable, const std::vector<std::string>& arguments) {
    if (::access(executable.c_str(), X_OK) != 0) {
        return std::unexpected(
            fmt::format("Cannot start {}: {}.", executable.string(), std::strerror(errno)));
    }
    std::string path = executable.string();
    std::vector<std::string> args = arguments.empty() ? std::vector<std::string>{path} : arguments;
    std::vector<char*> argv;
    for (auto& argument : args) argv.push_back(argument.data());
    argv.push_back(nullptr);
    long max_fd = sysconf(_SC_OPEN_MAX);
    if (max_fd < 0 || max_fd > INT_MAX) max_fd = 1024;

    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        return std::unexpected(fmt::format("Cannot start {}: {}.", path, std::strerror(errno)));
    }
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = ::fork();
    if (pid < 0) {
        int error = errno;
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        return std::unexpected(fmt::format("Cannot start {}: {}.", path, std::strerror(error)));
    }
    if (pid == 0) wait_then_exec(pipe_fds[0], max_fd, path.c_str(), argv.data());
    // The write end stays open until this process ends: that is the new one's signal to go.
    ::close(pipe_fds[0]);
    return pid;
}

}  // namespace qv::shell

#pragma once
// A real second process for tests of "another program": started with pipes to its standard input
// and output (its standard error goes to a file), read a line at a time with bounded waits, and
// stopped by its process id. Locks and files are then shared as between two programs, which two
// connections of one process are not (SQLite shares its locks within a process).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qv::testing {

class ChildProcess {
  public:
    // Starts `program` with `arguments`; its standard error is written to `error_file`.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& error_file)
        : error_file_(error_file) {
        int to_child[2], from_child[2];
        if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        std::vector<std::string> words{program.string()};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            const int err = ::open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(to_child[0], 0);
            ::dup2(from_child[1], 1);
            if (err >= 0) ::dup2(err, 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(to_child[0]);
        ::close(from_child[1]);
        input_ = to_child[1];
        output_ = from_child[0];
    }
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Writes `line` and a line break to the child's standard input; false once it has gone.
    bool send(const std::string& line) {
        if (input_ < 0) return false;
        const std::string text = line + "\n";
        const sigset_t blocked = block_sigpipe();
        const bool sent =
            ::write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        restore_sigmask(blocked);
        return sent;
    }

    // Closes the child's standard input (the end of its input).
    void close_input() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }

    // The next line of the child's standard output, waiting up to `limit`; none when the child
    // closed its output or the time ran out (ended() tells which).
    std::optional<std::string> read_line(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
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

    // Reads lines until one starts with `prefix`, up to `limit` in all; that line, or none.
    std::optional<std::string> read_until(const std::string& prefix,
                                          std::chrono::milliseconds limit) {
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

    // True once the child's standard output has closed.
    bool ended() const { return output_ < 0 && buffer_.empty(); }

    // Ends the child's input and waits up to `limit` for it to exit, then kills it by its id:
    // its exit status, or -1 when it had to be killed or died of a signal.
    int stop(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        if (pid_ <= 0) return status_;
        close_input();
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int raw = 0;
        pid_t waited = 0;
        while ((waited = ::waitpid(pid_, &raw, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (waited == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &raw, 0);
            raw = -1;
        }
        pid_ = 0;
        if (output_ >= 0) ::close(output_);
        output_ = -1;
        status_ = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return status_;
    }

    // What the child wrote to its standard error so far.
    std::string errors() const {
        std::ifstream in(error_file_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

  private:
    static sigset_t block_sigpipe() {
        sigset_t pipe_only, previous;
        sigemptyset(&pipe_only);
        sigaddset(&pipe_only, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
        return previous;
    }
    static void restore_sigmask(const sigset_t& previous) {
        // A SIGPIPE raised by the write is pending now; take it before unblocking.
        sigset_t pipe_only;
        sigemptyset(&pipe_only);
        sigaddset(&pipe_only, SIGPIPE);
        timespec none{};
        while (sigtimedwait(&pipe_only, nullptr, &none) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }

    std::filesystem::path error_file_;
    pid_t pid_ = 0;
    int input_ = -1;
    int output_ = -1;
    int status_ = -1;
    std::string buffer_;
};

}  // namespace qv::testing

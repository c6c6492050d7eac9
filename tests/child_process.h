#pragma once
// Processes a test starts: another program (to run to its end with a bounded wait, to keep in the
// background, or to talk to a line at a time), or a function of the test run in a forked child.
// Every process started here is waited for with a bound and stopped by its process id, never by
// name. A second process shares locks and files as two programs do, which two connections of one
// process do not (SQLite shares its locks within a process); a forked child can change what only
// a whole process may (its mounts, its user) without touching the test's own process.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv::testing {

// Starts `argv` (argv[0] looked up on PATH unless it holds a '/') with `env` ("NAME=value")
// added to this process's environment and its standard streams on /dev/null; -1 when it cannot
// start. Descriptors without close-on-exec are inherited.
pid_t spawn_program(const std::vector<std::string>& argv, const std::vector<std::string>& env);

// Stops the program by its PID (SIGTERM, SIGKILL after 5 s) and reaps it; sets `pid` to -1.
void stop_program(pid_t& pid);

// Polls `done` until it holds or 30 s have passed.
bool eventually(const std::function<bool()>& done);

struct Finished {
    int status = -1;  // the exit status; -1 when it did not end in time (it was killed)
    std::string out;  // its standard output
};

// Runs `argv` with `env` added, `input` on its standard input; kills it after `limit`.
Finished run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     const std::string& input = {},
                     std::chrono::milliseconds limit = std::chrono::seconds(10));

// A program kept running for the test's while, stopped by its PID (stop_program) when the handle
// goes; its standard output and error go to /dev/null.
class Background {
  public:
    // `input` goes to its standard input, which is then closed unless `keep_input` (more lines
    // follow through write_input).
    Background(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& input = {}, bool keep_input = false);
    ~Background();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    void write_input(const std::string& text);

  private:
    pid_t pid_ = -1;
    int input_ = -1;
};

// A program the test talks to: lines to its standard input, lines read back from its standard
// output with bounded waits; its standard error goes to a file.
class ChildProcess {
  public:
    // Starts `program` (a path) with `arguments`; throws when it cannot be started.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& error_file);
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Writes `line` and a line break to the child's standard input; false once it has gone.
    bool send(const std::string& line);

    // Closes the child's standard input (the end of its input).
    void close_input();

    // The next line of the child's standard output, waiting up to `limit`; none when the child
    // closed its output or the time ran out (ended() tells which).
    std::optional<std::string> read_line(std::chrono::milliseconds limit);

    // Reads lines until one starts with `prefix`, up to `limit` in all; that line, or none.
    std::optional<std::string> read_until(const std::string& prefix,
                                          std::chrono::milliseconds limit);

    // True once the child's standard output has closed.
    bool ended() const { return output_ < 0 && buffer_.empty(); }

    // Ends the child's input and waits up to `limit` for it to exit, then kills it by its id:
    // its exit status, or -1 when it had to be killed or died of a signal.
    int stop(std::chrono::milliseconds limit = std::chrono::seconds(20));

    // What the child wrote to its standard error so far.
    std::string errors() const;

  private:
    std::filesystem::path error_file_;
    pid_t pid_ = 0;
    int input_ = -1;
    int output_ = -1;
    int status_ = -1;
    std::string buffer_;
};

// How a forked child ended.
struct ChildEnd {
    std::optional<int> status;  // its exit status, when it exited
    std::optional<int> signal;  // the signal that ended it
    bool timed_out = false;     // it was still running at the limit and was killed

    bool exited_with(int code) const { return status == code; }
    // "exited with status 3", "died of signal 11", "did not end in time and was killed".
    std::string describe() const;
};

// Runs `body` in a forked child of this process and ends the child with what it returns, waiting
// up to `limit` and killing the child by its PID after that. The child is a copy of this process
// at the call: only the calling thread goes on in it, so `body` must not wait for another thread
// of the test. Standard output is flushed first, so nothing buffered is written twice.
ChildEnd run_in_child(const std::function<int()>& body, std::chrono::milliseconds limit);

}  // namespace qv::testing

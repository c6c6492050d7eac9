#pragma once
// Programs a display test starts: run to the end with a bounded wait, or kept in the background
// and stopped by their PID when the handle goes.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv::testing {

struct Finished {
    int status = -1;  // the exit status; -1 when it did not end in time (it was killed)
    std::string out;  // its standard output
};

// Starts `argv` with `env` added, its standard streams on /dev/null; -1 when it cannot start.
// Descriptors without close-on-exec are inherited.
pid_t spawn_program(const std::vector<std::string>& argv, const std::vector<std::string>& env);

// Stops the program by its PID (SIGTERM, SIGKILL after 5 s) and reaps it; sets `pid` to -1.
void stop_program(pid_t& pid);

// Polls `done` until it holds or 30 s have passed.
bool eventually(const std::function<bool()>& done);

// Runs `argv` with `env` ("NAME=value") added, `input` on its standard input; kills it after
// `limit`.
Finished run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     const std::string& input = {},
                     std::chrono::milliseconds limit = std::chrono::seconds(10));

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

}  // namespace qv::testing

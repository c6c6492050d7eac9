#pragma once
// A private X display for one test: an Xvfb server, optionally with openbox managing it. Every
// wait is bounded and every process started is stopped by its PID in the destructor.
#include <sys/types.h>

#include <string>

namespace qv::testing {

class TestDisplay {
  public:
    enum class Manager { Absent, Openbox };

    explicit TestDisplay(Manager manager);
    ~TestDisplay();
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;

    // Empty when the server or the manager did not come up; `error()` says why.
    const std::string& name() const { return name_; }
    const std::string& error() const { return error_; }

  private:
    void start_server();
    void start_openbox();

    pid_t server_pid_ = -1;
    pid_t manager_pid_ = -1;
    std::string name_;
    std::string error_;
};

}  // namespace qv::testing

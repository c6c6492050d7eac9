#pragma once
// The one thread on which the pages' calls run, first in first out: a blocking command holds up
// later calls but never the windows.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qv::shell::gtk {

class CommandThread {
  public:
    CommandThread();
    // The thread lives until the process ends; it is never joined.
    ~CommandThread();
    void post(std::function<void()> work);

  private:
    void loop();
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> work_;
    std::thread thread_;
};

}  // namespace qv::shell::gtk

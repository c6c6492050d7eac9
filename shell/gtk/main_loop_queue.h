#pragma once
// The one queue through which other threads hand work to the GTK main loop: replies, events and
// window operations run there in the order they were posted.
#include <deque>
#include <functional>
#include <mutex>

namespace qv::shell::gtk {

class MainLoopQueue {
  public:
    // Never waits; callable from any thread, also before the loop runs (the work then waits for
    // it).
    void post(std::function<void()> work);

  private:
    static int drain(void* self);  // a GSourceFunc
    std::mutex mutex_;
    std::deque<std::function<void()>> work_;
    bool scheduled_ = false;
};

}  // namespace qv::shell::gtk

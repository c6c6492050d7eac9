#pragma once
// Runs one job on a thread of its own whenever asked, without the asker waiting: the hotkey press
// asks it to read the prompt list again while the palette comes up, so the page's list command
// that follows finds the reply kept instead of reading it then. Asks that come while the job runs
// make it run once more afterwards; asks that come together run it once.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qv {

class ListRefresher {
  public:
    explicit ListRefresher(std::function<void()> job);
    // Waits for a run under way to end.
    ~ListRefresher();
    ListRefresher(const ListRefresher&) = delete;
    ListRefresher& operator=(const ListRefresher&) = delete;

    void request();

  private:
    void loop();
    std::function<void()> job_;
    std::mutex mutex_;
    std::condition_variable asked_;
    bool pending_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace qv

#pragma once
// Virtual time for tests: a sleep moves the clock on at once, is recorded, and can run a test's
// action first (another program acting during the wait). Each thread sees its own sleeps only,
// so a clipboard restore sleeping beside a command does not lengthen the command's steps.
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "inserter/clock.h"

namespace qv::testing {

class VirtualClock final : public Clock {
  public:
    time_point now() override {
        std::lock_guard lock(mutex_);
        return now_ + slept_[std::this_thread::get_id()];
    }
    void sleep_for(std::chrono::milliseconds duration) override {
        std::function<void(std::chrono::milliseconds)> action;
        {
            std::lock_guard lock(mutex_);
            sleeps_.push_back(duration);
            action = on_sleep_;
        }
        if (action) action(duration);
        std::lock_guard lock(mutex_);
        slept_[std::this_thread::get_id()] += duration;
    }
    void advance(std::chrono::milliseconds duration) {
        std::lock_guard lock(mutex_);
        now_ += duration;
    }
    void on_sleep(std::function<void(std::chrono::milliseconds)> action) {
        std::lock_guard lock(mutex_);
        on_sleep_ = std::move(action);
    }
    std::vector<std::chrono::milliseconds> sleeps() {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }

  private:
    std::mutex mutex_;
    time_point now_{};
    std::map<std::thread::id, std::chrono::milliseconds> slept_;
    std::vector<std::chrono::milliseconds> sleeps_;
    std::function<void(std::chrono::milliseconds)> on_sleep_;
};

}  // namespace qv::testing

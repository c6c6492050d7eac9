#pragma once
// The progress log of a test whose lines come from several threads: collected under a lock, and
// waited for with a bound.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"

namespace qv::testing {

class LogLines {
  public:
    LogLines() {
        std::lock_guard lock(store().mutex);
        store().lines.clear();
        log::set_sink([](std::string_view line) {
            std::lock_guard lock(store().mutex);
            store().lines.emplace_back(line);
            store().added.notify_all();
        });
    }
    ~LogLines() { log::set_sink(nullptr); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(store().mutex);
        return store().lines;
    }
    void clear() {
        std::lock_guard lock(store().mutex);
        store().lines.clear();
    }
    // Waits up to `timeout` for `line` to be written.
    bool wait_for(std::string_view line,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30)) const {
        std::unique_lock lock(store().mutex);
        return store().added.wait_for(lock, timeout, [&] {
            for (const auto& l : store().lines) {
                if (l == line) return true;
            }
            return false;
        });
    }

  private:
    struct Store {
        std::mutex mutex;
        std::condition_variable added;
        std::vector<std::string> lines;
    };
    static Store& store() {
        static Store s;
        return s;
    }
};

}  // namespace qv::testing

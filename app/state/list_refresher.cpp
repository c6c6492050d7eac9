/*
 * A request sets a flag under the mutex and wakes the loop, which runs the job with the mutex
 * released.
 */
#include "app/state/list_refresher.h"

#include <pthread.h>

#include <utility>

namespace qv {

// `thread_` is declared last, so the members that loop uses exist before it starts.
ListRefresher::ListRefresher(std::function<void()> job)
    : job_(std::move(job)), thread_([this] { loop(); }) {
    pthread_setname_np(thread_.native_handle(), "qv-lists");
}

ListRefresher::~ListRefresher() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    asked_.notify_one();
    thread_.join();
}

void ListRefresher::request() {
    {
        std::lock_guard lock(mutex_);
        pending_ = true;
    }
    asked_.notify_one();
}

void ListRefresher::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        asked_.wait(lock, [this] { return pending_ || stopping_; });
        if (stopping_) return;
        // Cleared before the job, so a request during the run sets it again.
        pending_ = false;
        lock.unlock();
        job_();
        lock.lock();
    }
}

}  // namespace qv

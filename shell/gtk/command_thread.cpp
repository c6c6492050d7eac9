/*
 * post queues work under the mutex and wakes loop, which runs one item at a time on the thread the
 * constructor starts.
 */
#include "shell/gtk/command_thread.h"

#include <pthread.h>

namespace qv::shell::gtk {

// thread_ is declared last, so the mutex, condition and queue exist before loop uses them.
CommandThread::CommandThread() : thread_([this] { loop(); }) {
    pthread_setname_np(thread_.native_handle(), "qv-commands");
}

CommandThread::~CommandThread() { thread_.detach(); }

void CommandThread::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    ready_.notify_one();
}

void CommandThread::loop() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return !work_.empty(); });
            work = std::move(work_.front());
            work_.pop_front();
        }
        // Runs with the mutex released, so work may itself call post.
        work();
    }
}

}  // namespace qv::shell::gtk

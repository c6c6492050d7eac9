/*
 * Posted work gathers under the lock and is run in batches by one idle source, added only when
 * none is pending.
 */
#include "shell/gtk/main_loop_queue.h"

#include <glib.h>

namespace qv::shell::gtk {

void MainLoopQueue::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
    if (!scheduled_) {
        scheduled_ = true;
        g_idle_add_full(G_PRIORITY_DEFAULT, &MainLoopQueue::drain, this, nullptr);
    }
}

int MainLoopQueue::drain(void* self) {
    auto* queue = static_cast<MainLoopQueue*>(self);
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(queue->mutex_);
        batch.swap(queue->work_);
        queue->scheduled_ = false;
    }
    // Runs unlocked, so work may itself post; that goes into a new batch.
    for (auto& work : batch) work();
    return G_SOURCE_REMOVE;
}

}  // namespace qv::shell::gtk

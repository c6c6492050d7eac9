/*
 * Stands in for the keyboard by recording what send accepts, under a mutex shared with the
 * scripting calls.
 */
#include "platform/fake/key_input.h"

#include <algorithm>
#include <utility>

namespace qv::platform {

void FakeKeyInput::accept_at_most(std::size_t count) {
    std::lock_guard lock(mutex_);
    limit_ = count;
}

void FakeKeyInput::on_send(std::function<void(std::span<const KeyEvent>)> action) {
    std::lock_guard lock(mutex_);
    on_send_ = std::move(action);
}

std::vector<KeyEvent> FakeKeyInput::events() {
    std::lock_guard lock(mutex_);
    return events_;
}

int FakeKeyInput::sends() {
    std::lock_guard lock(mutex_);
    return sends_;
}

std::size_t FakeKeyInput::send(std::span<const KeyEvent> events) {
    std::function<void(std::span<const KeyEvent>)> action;
    std::size_t taken = events.size();
    {
        std::lock_guard lock(mutex_);
        // The limit is used up by one send: with a limit of 2, five events record and return 2,
        // and the next send takes everything.
        if (limit_) taken = std::min(taken, *std::exchange(limit_, std::nullopt));
        events_.insert(events_.end(), events.begin(), events.begin() + taken);
        ++sends_;
        action = on_send_;
    }
    // Runs on a copy outside the lock, so the action may call back into this object.
    if (action) action(events.first(taken));
    return taken;
}

}  // namespace qv::platform

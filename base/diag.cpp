/*
 * Holds one process-wide callback for events and the most verbose level it wants. That level sits
 * in an atomic beside the mutex-guarded callback, so testing whether an event is wanted takes no
 * lock. Delivery locks only to copy the shared pointer and makes the call afterwards. The
 * capturing receiver uses the same slot, installing a callback that appends to a store with its
 * own mutex.
 */
#include "base/diag.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace qv::diag {
namespace {

struct Registry {
    std::mutex mutex;
    std::shared_ptr<std::function<void(const Event&)>> receiver;
};

Registry& registry() {
    static Registry* r = new Registry();  // never destroyed: events may come from late threads
    return *r;
}

std::atomic<int> g_max_level{0};  // 0: no receiver

}  // namespace

void set_receiver(std::function<void(const Event&)> receiver, Level max_level) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.receiver = std::make_shared<std::function<void(const Event&)>>(std::move(receiver));
    g_max_level.store(static_cast<int>(max_level));
}

void clear_receiver() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.receiver.reset();
    g_max_level.store(0);
}

// Levels start at 1, so the stored 0 turns every one away; with Warn (2) stored, Error and Warn
// pass and Info (3) does not.
bool enabled(Level level) { return static_cast<int>(level) <= g_max_level.load(); }

void deliver(Level level, std::string_view target, std::string message) {
    // This copy keeps the callback alive if another thread replaces or clears it meanwhile, and
    // calling it unlocked lets it emit events itself without deadlocking on the registry's mutex.
    std::shared_ptr<std::function<void(const Event&)>> receiver;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        receiver = r.receiver;
    }
    // Null when the receiver was cleared after the caller's level test.
    if (receiver)
        (*receiver)(
            Event{.level = level, .target = std::string(target), .message = std::move(message)});
}

struct CapturingReceiver::Store {
    mutable std::mutex mutex;
    std::vector<Event> events;
};

CapturingReceiver::CapturingReceiver(Level max_level) : store_(std::make_shared<Store>()) {
    // The callback shares ownership of the store, so a delivery still running while the
    // CapturingReceiver is destroyed appends to live memory.
    set_receiver(
        [store = store_](const Event& e) {
            std::lock_guard lock(store->mutex);
            store->events.push_back(e);
        },
        max_level);
}

CapturingReceiver::~CapturingReceiver() { clear_receiver(); }

std::vector<Event> CapturingReceiver::events() const {
    std::lock_guard lock(store_->mutex);
    return store_->events;
}

bool CapturingReceiver::contains(Level level, std::string_view target,
                                 std::string_view message_part) const {
    std::lock_guard lock(store_->mutex);
    for (const auto& e : store_->events) {
        if (e.level == level && e.target == target &&
            e.message.find(message_part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace qv::diag

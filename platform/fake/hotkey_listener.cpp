/*
 * Keeps one in-memory registry of hotkeys, with a message queue for each listener, so that a test
 * can play the system. Listeners write their registrations into the shared maps, press looks up
 * the holder there and queues a message for it, and peek_message takes that message out on the
 * listener's side. One mutex guards all the shared state, and changed_ wakes wait_for_listeners.
 * The registry holds plain pointers to listeners that their callers own, so it must outlive each
 * of them.
 */
#include "platform/fake/hotkey_listener.h"

#include <fmt/format.h>

#include <algorithm>

namespace qv::platform {

class FakeHotkeys::Listener final : public HotkeyListener {
  public:
    explicit Listener(FakeHotkeys& owner) : owner_(owner), thread_(std::this_thread::get_id()) {}

    // Drops the listener's registrations, alive entry and queue under one lock, so press and post
    // never see a half-removed listener. Combinations scripted as held elsewhere stay, as their
    // value is nullptr.
    ~Listener() override {
        std::lock_guard lock(owner_.mutex_);
        check_thread();
        std::erase_if(owner_.held_, [this](const auto& entry) { return entry.second == this; });
        std::erase(owner_.alive_, this);
        owner_.queues_.erase(this);
        owner_.changed_.notify_all();
    }

    bool register_hotkey(int id, std::uint32_t modifiers, std::uint32_t vk) override {
        std::chrono::milliseconds delay;
        {
            std::lock_guard lock(owner_.mutex_);
            delay = owner_.delay_;
        }
        // Sleeps with the mutex free, so other threads can press, take or query meanwhile. The
        // checks below run after the sleep, so a combination taken during it is refused.
        std::this_thread::sleep_for(delay);
        std::lock_guard lock(owner_.mutex_);
        check_thread();
        owner_.calls_.push_back(fmt::format("register {} 0x{:X} 0x{:X}", id, modifiers, vk));
        // The exchange empties the scripted refusal, so it hits one call only. It comes before the
        // checks below and is used up even if they would have refused the call too.
        if (auto code = std::exchange(owner_.refuse_register_, std::nullopt)) return fail(*code);
        const Combination combination{modifiers, vk};
        // Either clash refuses: an id in use on this listener, or a combination held by anyone,
        // this listener and nullptr entries included.
        if (ids_.contains(id) || owner_.held_.contains(combination)) {
            return fail(kErrorHotkeyAlreadyRegistered);
        }
        ids_[id] = combination;
        owner_.held_[combination] = this;
        owner_.changed_.notify_all();
        return true;
    }

    bool unregister_hotkey(int id) override {
        std::lock_guard lock(owner_.mutex_);
        check_thread();
        owner_.calls_.push_back(fmt::format("unregister {}", id));
        if (auto code = std::exchange(owner_.refuse_unregister_, std::nullopt)) return fail(*code);
        const auto it = ids_.find(id);
        if (it == ids_.end()) return fail(kErrorHotkeyNotRegistered);
        owner_.held_.erase(it->second);
        ids_.erase(it);
        owner_.changed_.notify_all();
        return true;
    }

    std::uint32_t last_error() const override { return last_error_; }

    std::optional<QueuedMessage> peek_message() override {
        std::lock_guard lock(owner_.mutex_);
        check_thread();
        Queue& queue = owner_.queues_[this];
        if (!queue.messages.empty()) {
            last_ = queue.messages.front();
            queue.messages.pop_front();
            return last_;
        }
        // A quit is a flag, not a queue entry: it comes out only when no message is left, and
        // several posted before that come out as one.
        if (std::exchange(queue.quit, false)) {
            last_ = QueuedMessage{.message = kWmQuit};
            return last_;
        }
        return std::nullopt;
    }

    void dispatch_message() override {
        std::lock_guard lock(owner_.mutex_);
        check_thread();
        if (last_) owner_.calls_.push_back(fmt::format("dispatch 0x{:X}", last_->message));
    }

    void post_quit() override {
        std::lock_guard lock(owner_.mutex_);
        owner_.queues_[this].quit = true;
    }

    // Runs under the owner's mutex, from press. held_ and ids_ change together, so a combination
    // held by this listener has an id here.
    int id_of(Combination combination) const {
        for (const auto& [id, held] : ids_) {
            if (held == combination) return id;
        }
        return 0;
    }

  private:
    bool fail(std::uint32_t code) {
        last_error_ = code;
        return false;
    }
    // Caller holds the owner's mutex.
    void check_thread() {
        if (std::this_thread::get_id() != thread_) owner_.misused_ = true;
    }

    FakeHotkeys& owner_;
    std::thread::id thread_;
    std::map<int, Combination> ids_;
    std::uint32_t last_error_ = 0;
    std::optional<QueuedMessage> last_;
};

std::unique_ptr<HotkeyListener> FakeHotkeys::make_listener() {
    auto listener = std::make_unique<Listener>(*this);
    std::lock_guard lock(mutex_);
    alive_.push_back(listener.get());
    queues_[listener.get()];
    changed_.notify_all();
    return listener;
}

void FakeHotkeys::take(Combination combination) {
    std::lock_guard lock(mutex_);
    // emplace leaves an existing entry alone, so a listener that already holds the combination
    // keeps it.
    held_.emplace(combination, nullptr);
}

void FakeHotkeys::release(Combination combination) {
    std::lock_guard lock(mutex_);
    if (auto it = held_.find(combination); it != held_.end() && !it->second) held_.erase(it);
}

void FakeHotkeys::refuse_next_register(std::uint32_t code) {
    std::lock_guard lock(mutex_);
    refuse_register_ = code;
}

void FakeHotkeys::refuse_next_unregister(std::uint32_t code) {
    std::lock_guard lock(mutex_);
    refuse_unregister_ = code;
}

void FakeHotkeys::delay_registrations(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    delay_ = delay;
}

bool FakeHotkeys::press(Combination combination, std::uint32_t time) {
    std::lock_guard lock(mutex_);
    const auto it = held_.find(combination);
    if (it == held_.end() || !it->second) return false;
    // With id 7 registered for {0x2, 0x56}, pressing that pair queues kWmHotkey with hotkey_id 7.
    queues_[it->second].messages.push_back(
        QueuedMessage{kWmHotkey, it->second->id_of(combination), time});
    return true;
}

void FakeHotkeys::post(std::uint32_t message) {
    std::lock_guard lock(mutex_);
    for (Listener* listener : alive_) {
        queues_[listener].messages.push_back(QueuedMessage{.message = message});
    }
}

void FakeHotkeys::post_quit() {
    std::lock_guard lock(mutex_);
    for (Listener* listener : alive_) queues_[listener].quit = true;
}

std::vector<std::string> FakeHotkeys::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void FakeHotkeys::clear_calls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

bool FakeHotkeys::held(Combination combination) const {
    std::lock_guard lock(mutex_);
    const auto it = held_.find(combination);
    return it != held_.end() && it->second;
}

std::size_t FakeHotkeys::listeners_alive() const {
    std::lock_guard lock(mutex_);
    return alive_.size();
}

bool FakeHotkeys::misused() const {
    std::lock_guard lock(mutex_);
    return misused_;
}

bool FakeHotkeys::wait_for_listeners(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Needs the exact count: waiting for 1 while 2 are alive lasts until one is destroyed or the
    // time runs out, which gives false.
    return changed_.wait_for(lock, timeout, [&] { return alive_.size() == count; });
}

}  // namespace qv::platform

#pragma once
// A scripted system-wide hotkey for tests. One registry of combinations is shared by every
// listener made here, as the system's is: a combination held by one listener (or scripted as held
// by another program) is refused to the others. The test presses combinations, posts messages and
// scripts refusals and slow registrations; every registration call and dispatch is recorded.
//
// Threads: the scripting and record methods may be called from any thread. Listeners follow the
// interface's rule, and a call on another thread than the listener's own is recorded as a misuse.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/hotkey_listener.h"

namespace qv::platform {

class FakeHotkeys final : public HotkeyListenerFactory {
  public:
    using Combination = std::pair<std::uint32_t, std::uint32_t>;  // modifiers, virtual key

    // Another program holds `combination` until released: registering it answers
    // kErrorHotkeyAlreadyRegistered.
    void take(Combination combination);
    void release(Combination combination);
    // The next register_hotkey, or unregister_hotkey, fails with `code` (once).
    void refuse_next_register(std::uint32_t code);
    void refuse_next_unregister(std::uint32_t code);
    // Every later register_hotkey first sleeps this long, as a slow system would.
    void delay_registrations(std::chrono::milliseconds delay);

    // Queues a hotkey message for the listener holding `combination`; false when none holds it.
    bool press(Combination combination, std::uint32_t time = 0);
    // Queues `message` (kWmQuit through post_quit) for every listener alive.
    void post(std::uint32_t message);
    void post_quit();

    // "register ID 0xMODIFIERS 0xVK", "unregister ID" and "dispatch 0xMESSAGE", in call order.
    std::vector<std::string> calls() const;
    void clear_calls();
    // Whether one of the listeners holds `combination` now.
    bool held(Combination combination) const;
    std::size_t listeners_alive() const;
    // Whether a listener was used on another thread than the one that made it.
    bool misused() const;
    // Waits up to `timeout` for the number of listeners alive to become `count`.
    bool wait_for_listeners(std::size_t count, std::chrono::milliseconds timeout) const;

    std::unique_ptr<HotkeyListener> make_listener() override;

  private:
    class Listener;
    struct Queue {
        std::deque<QueuedMessage> messages;
        bool quit = false;
    };

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<Combination, Listener*> held_;  // nullptr: held by another program
    std::vector<Listener*> alive_;
    std::map<Listener*, Queue> queues_;
    std::optional<std::uint32_t> refuse_register_;
    std::optional<std::uint32_t> refuse_unregister_;
    std::chrono::milliseconds delay_{0};
    std::vector<std::string> calls_;
    bool misused_ = false;
};

}  // namespace qv::platform

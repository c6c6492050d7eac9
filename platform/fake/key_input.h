#pragma once
// Key input for tests: records every event it takes, can be told to take only so many, and can
// act on each send (a test's target program reading the clipboard on Ctrl+V).
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/key_input.h"

namespace qv::platform {

class FakeKeyInput final : public KeyInput {
  public:
    // The next send takes at most `count` events.
    void accept_at_most(std::size_t count);
    // Runs after each send with the events it took.
    void on_send(std::function<void(std::span<const KeyEvent>)> action);
    std::vector<KeyEvent> events();
    int sends();

    std::size_t send(std::span<const KeyEvent> events) override;

  private:
    std::mutex mutex_;
    std::optional<std::size_t> limit_;
    std::function<void(std::span<const KeyEvent>)> on_send_;
    std::vector<KeyEvent> events_;
    int sends_ = 0;
};

}  // namespace qv::platform

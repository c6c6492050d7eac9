#pragma once
// A password guard for tests: answers the focused control the test set.
#include <mutex>
#include <optional>

#include "platform/password_guard.h"

namespace qv::platform {

class FakePasswordGuard final : public PasswordGuard {
  public:
    void set_focused(std::optional<FocusedControl> control);
    int queries();

    std::optional<FocusedControl> focused_control() override;

  private:
    std::mutex mutex_;
    std::optional<FocusedControl> control_;
    int queries_ = 0;
};

}  // namespace qv::platform

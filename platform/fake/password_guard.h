#pragma once
// A password guard for tests: answers the focused control the test set (none at first).
#include <mutex>

#include "platform/password_guard.h"

namespace qv::platform {

class FakePasswordGuard final : public PasswordGuard {
  public:
    void set_focused(std::expected<FocusedControl, NoControl> control);
    int queries();

    std::expected<FocusedControl, NoControl> focused_control() override;

  private:
    std::mutex mutex_;
    std::expected<FocusedControl, NoControl> control_ = std::unexpected(NoControl::kNone);
    int queries_ = 0;
};

}  // namespace qv::platform

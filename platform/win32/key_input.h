#pragma once
// Synthetic keyboard input on the Win32 desktop: one SendInput call per sequence, virtual keys as
// themselves and UTF-16 units with KEYEVENTF_UNICODE.
#include <mutex>

#include "platform/key_input.h"

namespace qv::platform {

class Win32KeyInput final : public KeyInput {
  public:
    std::size_t send(std::span<const KeyEvent> events) override;

  private:
    std::mutex mutex_;
};

}  // namespace qv::platform

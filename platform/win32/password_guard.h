#pragma once
// The focused control of the foreground window's thread on the Win32 desktop: GetGUIThreadInfo,
// then the focused window's class (GetClassNameW) and style (GWL_STYLE). None of these calls
// waits for the target program.
#include "platform/password_guard.h"

namespace qv::platform {

class Win32PasswordGuard final : public PasswordGuard {
  public:
    std::expected<FocusedControl, NoControl> focused_control() override;
};

}  // namespace qv::platform

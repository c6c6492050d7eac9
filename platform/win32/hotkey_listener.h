#pragma once
// The hotkey on the Win32 desktop: RegisterHotKey and UnregisterHotKey with no window, so each
// press is posted to the registering thread's own message queue, read with PeekMessageW.
#include "platform/hotkey_listener.h"

namespace qv::platform {

class Win32HotkeyListeners final : public HotkeyListenerFactory {
  public:
    std::unique_ptr<HotkeyListener> make_listener() override;
};

}  // namespace qv::platform

#pragma once
// The hotkey on an X11 display: each listener opens a display connection of its own and grabs the
// combination on the root window.
#include <string>

#include "platform/hotkey_listener.h"

namespace qv::platform {

class X11HotkeyListeners final : public HotkeyListenerFactory {
  public:
    // `display_name` empty: $DISPLAY.
    explicit X11HotkeyListeners(std::string display_name = {});

    std::unique_ptr<HotkeyListener> make_listener() override;

  private:
    std::string display_name_;
};

}  // namespace qv::platform

#pragma once
// Focus on the Win32 desktop: GetForegroundWindow, SetForegroundWindow and IsWindow. A window is
// its HWND; two handles name one window when they have the same top-level ancestor.
#include "platform/focus.h"

namespace qv::platform {

class Win32Focus final : public Focus {
  public:
    std::optional<NativeWindow> foreground_window() override;
    bool is_same_window(NativeWindow a, NativeWindow b) override;
    bool window_exists(NativeWindow window) override;
    bool set_foreground_window(NativeWindow window) override;
    // Terminals on Windows paste on Ctrl+V.
    std::optional<PasteKeyProgram> paste_key_program_of(NativeWindow) override {
        return std::nullopt;
    }
};

}  // namespace qv::platform

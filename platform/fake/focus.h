#pragma once
// Scripted focus for tests: the test decides which windows exist, which top-level window each
// belongs to, and which one has the focus.
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/focus.h"

namespace qv::platform {

class FakeFocus final : public Focus {
  public:
    // Adds `window` as existing; `top_level` is the window it belongs to (0: it is a top-level
    // window itself). Adding a window again replaces its top level.
    void add_window(NativeWindow window, NativeWindow top_level = 0);
    void remove_window(NativeWindow window);
    // The focused window (a child reads as its top-level window); a focus on a window that was
    // never added or is removed reads as no foreground window, as on a real desktop.
    void set_foreground(std::optional<NativeWindow> window);
    // While refused, set_foreground_window returns false and moves nothing.
    void refuse_activation(bool refused);
    // Makes `window` a window of `program` (nullopt: of a program that pastes on Ctrl+V).
    void set_paste_key_program(NativeWindow window, std::optional<PasteKeyProgram> program);
    // The windows set_foreground_window was asked for, in order.
    std::vector<NativeWindow> activations() const;

    std::optional<NativeWindow> foreground_window() override;
    bool is_same_window(NativeWindow a, NativeWindow b) override;
    bool window_exists(NativeWindow window) override;
    // Moves the focus to `window` at once when it exists.
    bool set_foreground_window(NativeWindow window) override;
    std::optional<PasteKeyProgram> paste_key_program_of(NativeWindow window) override;

  private:
    std::optional<NativeWindow> top_level_of(NativeWindow window) const;

    mutable std::mutex mutex_;
    std::map<NativeWindow, NativeWindow> windows_;  // window -> its top-level window
    std::optional<NativeWindow> foreground_;
    bool refused_ = false;
    std::vector<NativeWindow> activations_;
    std::map<NativeWindow, PasteKeyProgram> paste_key_programs_;
};

}  // namespace qv::platform

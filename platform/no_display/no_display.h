#pragma once
// The desktop when no display server can be reached (a Wayland-only session, DISPLAY unset): every
// capability answers as a desktop with no windows would, at once. The program runs on; the global
// hotkey is refused by its listener and nothing can be pasted.
#include "platform/clipboard.h"
#include "platform/focus.h"
#include "platform/key_input.h"
#include "platform/password_guard.h"

namespace qv::platform {

// No foreground window, no window exists, no activation is possible.
class NoDisplayFocus final : public Focus {
  public:
    std::optional<NativeWindow> foreground_window() override { return std::nullopt; }
    bool is_same_window(NativeWindow a, NativeWindow b) override { return a == b; }
    bool window_exists(NativeWindow) override { return false; }
    bool set_foreground_window(NativeWindow) override { return false; }
    std::optional<PasteKeyProgram> paste_key_program_of(NativeWindow) override {
        return std::nullopt;
    }
};

// Every call fails as a clipboard that cannot be opened.
class NoDisplayClipboard final : public Clipboard {
  public:
    std::expected<std::string, ClipboardError> read_text() override {
        return std::unexpected(ClipboardError::kOpenFailed);
    }
    std::expected<void, ClipboardError> write_text(std::string_view) override {
        return std::unexpected(ClipboardError::kOpenFailed);
    }
    std::expected<void, ClipboardError> take_text(std::string_view) override {
        return std::unexpected(ClipboardError::kOpenFailed);
    }
    std::expected<void, ClipboardError> empty() override {
        return std::unexpected(ClipboardError::kOpenFailed);
    }
    std::uint64_t change_count() override { return 0; }
};

// No event is taken.
class NoDisplayKeyInput final : public KeyInput {
  public:
    std::size_t send(std::span<const KeyEvent>) override { return 0; }
};

// There is no focused control.
class NoDisplayPasswordGuard final : public PasswordGuard {
  public:
    std::expected<FocusedControl, NoControl> focused_control() override {
        return std::unexpected(NoControl::kNone);
    }
};

}  // namespace qv::platform

/*
 * Registers hotkeys for the thread that constructs the listener and hands out that thread's queued
 * messages one at a time. peek_message takes a message off the queue and keeps it, so that
 * dispatch_message can pass the same one on to its window. Registering, peeking and destroying
 * belong on the constructing thread; post_quit reaches that thread's queue from any other.
 */
#include "platform/win32/hotkey_listener.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace qv::platform {
namespace {

class Win32HotkeyListener final : public HotkeyListener {
  public:
    Win32HotkeyListener() : thread_id_(GetCurrentThreadId()) {
        // A thread gets its message queue with its first message call; post_quit needs it at once.
        MSG msg;
        PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    }

    ~Win32HotkeyListener() override {
        // A registration belongs to its thread, so this releases them only when run on the thread
        // that made them.
        for (int id : ids_) UnregisterHotKey(nullptr, id);
    }

    bool register_hotkey(int id, std::uint32_t modifiers, std::uint32_t vk) override {
        // The system may replace a thread's registration of the same identifier; ours refuse.
        if (std::ranges::find(ids_, id) != ids_.end()) {
            // No system call has failed here, so the code is set by hand for last_error() to
            // report.
            last_error_ = ERROR_HOTKEY_ALREADY_REGISTERED;
            return false;
        }
        if (!RegisterHotKey(nullptr, id, modifiers, vk)) return failed();
        ids_.push_back(id);
        return true;
    }

    bool unregister_hotkey(int id) override {
        if (!UnregisterHotKey(nullptr, id)) return failed();
        std::erase(ids_, id);
        return true;
    }

    std::uint32_t last_error() const override { return last_error_; }

    std::optional<QueuedMessage> peek_message() override {
        // With no window and no range given, this takes window messages, thread messages and
        // WM_QUIT alike.
        has_message_ = PeekMessageW(&message_, nullptr, 0, 0, PM_REMOVE);
        if (!has_message_) return std::nullopt;
        QueuedMessage out;
        out.message = message_.message;
        if (message_.message == WM_HOTKEY) out.hotkey_id = static_cast<int>(message_.wParam);
        out.time = static_cast<std::uint32_t>(message_.time);
        return out;
    }

    void dispatch_message() override {
        if (!has_message_) return;
        TranslateMessage(&message_);
        DispatchMessageW(&message_);
    }

    void post_quit() override { PostThreadMessageW(thread_id_, WM_QUIT, 0, 0); }

  private:
    bool failed() {
        // Read straight after the failed call, before another one can overwrite it.
        last_error_ = GetLastError();
        return false;
    }

    const DWORD thread_id_;
    std::vector<int> ids_;
    std::uint32_t last_error_ = 0;
    MSG message_{};
    bool has_message_ = false;
};

}  // namespace

std::unique_ptr<HotkeyListener> Win32HotkeyListeners::make_listener() {
    return std::make_unique<Win32HotkeyListener>();
}

}  // namespace qv::platform

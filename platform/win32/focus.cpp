/*
 * Answers questions about focus by passing window handles straight to the system, converting
 * between NativeWindow, where 0 means no window, and HWND. Nothing is kept between calls.
 */
#include "platform/win32/focus.h"

#include <windows.h>

namespace qv::platform {
namespace {

HWND to_hwnd(NativeWindow window) { return reinterpret_cast<HWND>(window); }

}  // namespace

std::optional<NativeWindow> Win32Focus::foreground_window() {
    const HWND window = GetForegroundWindow();
    if (window == nullptr) return std::nullopt;
    return reinterpret_cast<NativeWindow>(window);
}

bool Win32Focus::is_same_window(NativeWindow a, NativeWindow b) {
    if (a == b) return true;
    const HWND root_a = GetAncestor(to_hwnd(a), GA_ROOT);
    // Without the null check, two handles of destroyed windows would both give a null root and
    // pass as one window.
    return root_a != nullptr && root_a == GetAncestor(to_hwnd(b), GA_ROOT);
}

bool Win32Focus::window_exists(NativeWindow window) {
    return window != 0 && IsWindow(to_hwnd(window));
}

bool Win32Focus::set_foreground_window(NativeWindow window) {
    return window != 0 && SetForegroundWindow(to_hwnd(window)) != 0;
}

}  // namespace qv::platform

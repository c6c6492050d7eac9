/*
 * Goes from the foreground window to its thread, and from there to the window holding that
 * thread's keyboard focus, whose class name and style it reports. A step that finds nothing ends
 * the search with kNone.
 */
#include "platform/win32/password_guard.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace qv::platform {

std::expected<FocusedControl, NoControl> Win32PasswordGuard::focused_control() {
    const HWND foreground = GetForegroundWindow();
    if (foreground == nullptr) return std::unexpected(NoControl::kNone);
    const DWORD thread = GetWindowThreadProcessId(foreground, nullptr);
    if (thread == 0) return std::unexpected(NoControl::kNone);
    GUITHREADINFO info{};
    // GetGUIThreadInfo fails unless the size is filled in first.
    info.cbSize = sizeof(info);
    if (!GetGUIThreadInfo(thread, &info) || info.hwndFocus == nullptr)
        return std::unexpected(NoControl::kNone);
    // A longer class name is cut to 63 units and the NUL.
    wchar_t name[64];
    const int length = GetClassNameW(info.hwndFocus, name, 64);
    if (length <= 0) return std::unexpected(NoControl::kNone);
    FocusedControl control;
    control.class_name = from_wide(std::wstring_view(name, static_cast<std::size_t>(length)));
    control.style = static_cast<std::uint32_t>(GetWindowLongPtrW(info.hwndFocus, GWL_STYLE));
    return control;
}

}  // namespace qv::platform

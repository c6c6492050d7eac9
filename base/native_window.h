#pragma once
// A window of the desktop as the operating system names it: an X11 Window id or a Win32 HWND.
// The shell's native-handle query and the platform's focus functions speak the same value.
#include <cstdint>

namespace qv {

using NativeWindow = std::uintptr_t;

}  // namespace qv

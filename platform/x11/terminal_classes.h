#pragma once
// The terminal emulators known by their WM_CLASS. A terminal pastes the clipboard on Ctrl+Shift+V:
// Ctrl+V there is a control character for the program running inside it.
#include <span>
#include <string_view>

namespace qv::platform {

// The names, in lower case, as the emulators set either part of WM_CLASS (instance or class).
std::span<const std::string_view> terminal_class_names();

// Whether a WM_CLASS part (`instance` or `class_name`, in any case) names a terminal emulator.
bool names_terminal(std::string_view instance, std::string_view class_name);

}  // namespace qv::platform

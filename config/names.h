#pragma once
// The names the program and its pages agree on: the labels of the two windows and the event the
// program sends when the prompts change.
#include <string_view>

namespace qv::config {

inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kPaletteWindow = "palette";

// Sent with a null payload; the pages reload their prompts.
inline constexpr std::string_view kPromptsDataChanged = "prompts-data-changed";
// Sent with a null payload after each press of the global hotkey, right after the above.
inline constexpr std::string_view kHotkeyTriggered = "hotkey-triggered";

}  // namespace qv::config

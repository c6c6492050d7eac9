#pragma once
// The events the program sends to its pages. ui/src/shell/contract.ts lists the same names, and
// its test compares the two.
#include <string_view>

namespace qv::config {

// Sent with a null payload; the pages reload their prompts.
inline constexpr std::string_view kPromptsDataChanged = "prompts-data-changed";
// Sent with a null payload after each press of the global hotkey, right after the above.
inline constexpr std::string_view kHotkeyTriggered = "hotkey-triggered";

// Sent by the shell to a page each time its window gains the focus (payload null).
inline constexpr std::string_view kWindowFocusEvent = "shell://window-focus";
// Sent by the shell to the page whose download has been saved (payload {"path": P}) or has
// failed (payload {"error": E}).
inline constexpr std::string_view kDownloadFinishedEvent = "shell://download-finished";
inline constexpr std::string_view kDownloadFailedEvent = "shell://download-failed";

}  // namespace qv::config

#pragma once
// Which combinations may be the global hotkey. A global hotkey takes its keys away from every
// application, so it needs Ctrl or Alt (with or without Shift); a function key F1-F24 may stand
// alone or with Shift.
#include <string_view>

#include "hotkey/hotkey_record.h"

namespace qv::hotkey {

// Why a combination is refused, as the pages show it too.
inline constexpr std::string_view kHotkeyRuleText =
    "A global hotkey needs Ctrl or Alt; only F1-F24 may be used alone or with Shift";

// Whether `spec` follows the rule above.
bool follows_hotkey_rule(const HotkeySpec& spec);

}  // namespace qv::hotkey

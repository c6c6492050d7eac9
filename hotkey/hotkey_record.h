#pragma once
// The global hotkey's own record: a combination of Ctrl, Shift and Alt with one key, and the
// default, Ctrl+Shift+Space. Plain data, copied and compared freely; the application stores it
// and hands it to the pages as it is.
#include <cstdint>

namespace qv {

struct HotkeySpec {
    bool ctrl = true;
    bool shift = true;
    bool alt = false;
    std::uint16_t vk = 32;  // Windows virtual-key code; 32 is Space
    bool operator==(const HotkeySpec&) const = default;
};

inline constexpr HotkeySpec kDefaultHotkey{};

}  // namespace qv

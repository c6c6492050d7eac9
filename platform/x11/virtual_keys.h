#pragma once
// Windows virtual-key codes as X key symbols: every key a user can record as the hotkey (the
// function keys F1-F12, the letters, the digits, Space, Enter, Tab, Escape, Insert, Delete, Home,
// End, Page Up and Page Down).
#include <X11/X.h>

#include <cstdint>
#include <optional>

namespace qv::platform {

// The key symbol of `vk`, or nullopt for a code outside the table.
std::optional<KeySym> keysym_of_virtual_key(std::uint32_t vk);

}  // namespace qv::platform

#pragma once
// Windows virtual-key codes as X key symbols: every key a user can record as the hotkey (the
// function keys F1-F12, the letters, the digits, Space, Enter, Tab, Escape, Insert, Delete, Home,
// End, Page Up and Page Down); and, for the letters and digits, the key of a US keyboard that
// carries them, which is where Windows puts such a code on a keyboard whose layout has no Latin
// letters.
#include <X11/X.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::platform {

// The key symbol of `vk`, or nullopt for a code outside the table.
std::optional<KeySym> keysym_of_virtual_key(std::uint32_t vk);

// The XKB name of the key that gives `vk` on a US keyboard ("AC08" for 'K', "AE01" for '1'), for
// the letters and digits; nullopt for any other code.
std::optional<std::string> us_key_name_of_virtual_key(std::uint32_t vk);

// Whether `name` is a key of the typing block (<AE01>..<AB10> and the like), where every layout
// puts its letters and digits.
bool is_typing_block_key(std::string_view name);

}  // namespace qv::platform

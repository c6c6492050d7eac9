#include "platform/x11/virtual_keys.h"

#include <X11/keysym.h>
#include <fmt/format.h>

#include <array>
#include <string_view>
#include <utility>

namespace qv::platform {
namespace {

constexpr std::array<std::pair<std::uint32_t, KeySym>, 22> kNamedKeys{{
    {0x09, XK_Tab},  {0x0D, XK_Return}, {0x1B, XK_Escape}, {0x20, XK_space},  {0x21, XK_Prior},
    {0x22, XK_Next}, {0x23, XK_End},    {0x24, XK_Home},   {0x2D, XK_Insert}, {0x2E, XK_Delete},
    {0x70, XK_F1},   {0x71, XK_F2},     {0x72, XK_F3},     {0x73, XK_F4},     {0x74, XK_F5},
    {0x75, XK_F6},   {0x76, XK_F7},     {0x77, XK_F8},     {0x78, XK_F9},     {0x79, XK_F10},
    {0x7A, XK_F11},  {0x7B, XK_F12},
}};

// The rows of a US keyboard, from the digits down, as XKB names their keys: row E holds the
// digits, then D, C and B the letters; the keys are numbered from 01 on the left.
constexpr std::array<std::pair<char, std::string_view>, 4> kUsRows{{
    {'E', "1234567890"},
    {'D', "QWERTYUIOP"},
    {'C', "ASDFGHJKL"},
    {'B', "ZXCVBNM"},
}};

}  // namespace

std::optional<KeySym> keysym_of_virtual_key(std::uint32_t vk) {
    // Digits and letters share their codes with ASCII; the key symbol of a letter is its lower
    // case, which names the key itself.
    if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
    if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
    for (const auto& [code, keysym] : kNamedKeys) {
        if (code == vk) return keysym;
    }
    return std::nullopt;
}

std::optional<std::string> us_key_name_of_virtual_key(std::uint32_t vk) {
    if (vk > 0x7F) return std::nullopt;
    for (const auto& [row, keys] : kUsRows) {
        const auto at = keys.find(static_cast<char>(vk));
        if (at != std::string_view::npos) return fmt::format("A{}{:02}", row, at + 1);
    }
    return std::nullopt;
}

bool is_typing_block_key(std::string_view name) {
    return name.size() == 4 && name[0] == 'A' && std::string_view("EDCB").contains(name[1]) &&
           name[2] >= '0' && name[2] <= '9' && name[3] >= '0' && name[3] <= '9';
}

}  // namespace qv::platform

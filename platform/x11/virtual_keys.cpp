#include "platform/x11/virtual_keys.h"

#include <X11/keysym.h>

#include <array>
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

}  // namespace qv::platform

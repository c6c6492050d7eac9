/*
 * Accepts Ctrl, Alt or a key code from 0x70 to 0x87 inclusive; Shift alone never suffices.
 */
#include "hotkey/hotkey_rule.h"

namespace qv::hotkey {
namespace {

constexpr std::uint16_t kVkF1 = 0x70;
constexpr std::uint16_t kVkF24 = 0x87;

}  // namespace

bool follows_hotkey_rule(const HotkeySpec& spec) {
    return spec.ctrl || spec.alt || (spec.vk >= kVkF1 && spec.vk <= kVkF24);
}

}  // namespace qv::hotkey

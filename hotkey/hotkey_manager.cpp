/*
 * Keeps at most one hotkey registration on a listener, with a flag that changes only after the
 * system has agreed. Registering, unregistering and destruction all consult that flag, so repeated
 * calls do not reach the system needlessly.
 */
#include "hotkey/hotkey_manager.h"

#include "base/diag.h"

namespace qv::hotkey {
namespace {

constexpr std::string_view kTarget = "hotkey::windows";

}  // namespace

std::uint32_t modifiers_of(const HotkeySpec& spec) {
    // The flags combine as bits: the default hotkey gives kModControl | kModShift.
    std::uint32_t modifiers = 0;
    if (spec.ctrl) modifiers |= platform::kModControl;
    if (spec.shift) modifiers |= platform::kModShift;
    if (spec.alt) modifiers |= platform::kModAlt;
    return modifiers;
}

HotkeyManager::~HotkeyManager() {
    // A destructor has no result to return, so a refusal can only be logged. Without a
    // registration this does nothing.
    if (auto done = unregister(); !done) {
        diag::error(kTarget, "Failed to unregister hotkey during drop: {}", done.error().display());
    }
}

std::expected<void, HotkeyError> HotkeyManager::register_hotkey(const HotkeySpec& spec) {
    if (registered_) return std::unexpected(HotkeyError::already_registered());
    diag::debug(kTarget, "Registering hotkey: Ctrl={}, Shift={}, Alt={}, VK=0x{:X}", spec.ctrl,
                spec.shift, spec.alt, spec.vk);
    if (!listener_.register_hotkey(kHotkeyId, modifiers_of(spec), spec.vk)) {
        // Fetched once, so the log line and the returned error speak of the same code.
        const std::uint32_t code = listener_.last_error();
        diag::error(kTarget, "Failed to register hotkey, error code: {}", win32_error_text(code));
        return std::unexpected(HotkeyError::registration_refused(code, listener_.error_text(code)));
    }
    registered_ = true;
    diag::info(kTarget, "Hotkey registered successfully");
    return {};
}

std::expected<void, HotkeyError> HotkeyManager::unregister() {
    if (!registered_) return {};
    // On refusal the flag stays true, so a later call or the destructor tries again.
    if (!listener_.unregister_hotkey(kHotkeyId)) {
        const std::string code = win32_error_text(listener_.last_error());
        diag::error(kTarget, "Failed to unregister hotkey, error code: {}", code);
        return std::unexpected(
            HotkeyError::windows_api("Unregister failed with error code: " + code));
    }
    registered_ = false;
    diag::info(kTarget, "Hotkey unregistered successfully");
    return {};
}

}  // namespace qv::hotkey

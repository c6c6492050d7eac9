#pragma once
// One system-wide hotkey registration made from a HotkeySpec, on the listener of the thread that
// reads its messages. Knows nothing of windows, pages or the shared state; prints nothing and
// reports under the diagnostic target "hotkey::windows".
//
// Threads: create, use and destroy a manager on the listener's own thread.
#include <expected>

#include "hotkey/hotkey_error.h"
#include "hotkey/hotkey_record.h"
#include "platform/hotkey_listener.h"

namespace qv::hotkey {

// The identifier of the one registration.
inline constexpr int kHotkeyId = 1;

class HotkeyManager {
  public:
    // Nothing is registered yet. `listener` must outlive the manager.
    explicit HotkeyManager(platform::HotkeyListener& listener) : listener_(listener) {}
    // Unregisters; a refusal is only reported as a diagnostic.
    ~HotkeyManager();
    HotkeyManager(const HotkeyManager&) = delete;
    HotkeyManager& operator=(const HotkeyManager&) = delete;

    // Registers `spec` (Ctrl, Shift and Alt as set, the key code unchanged, never the Windows key
    // or no-repeat, so a held combination repeats). AlreadyRegistered when this manager holds a
    // registration already (nothing is asked of the system); RegistrationFailed with the user
    // text for the system's error code when refused (the listener's own words when it has them).
    std::expected<void, HotkeyError> register_hotkey(const HotkeySpec& spec);

    // Ends the registration; success without asking the system when there is none. WindowsApi
    // ("Unregister failed with error code: WIN32_ERROR(n)") when refused; it then stays registered.
    std::expected<void, HotkeyError> unregister();

    bool registered() const { return registered_; }

  private:
    platform::HotkeyListener& listener_;
    bool registered_ = false;
};

// The modifier flags of `spec`: kModControl, kModShift and kModAlt as set.
std::uint32_t modifiers_of(const HotkeySpec& spec);

}  // namespace qv::hotkey

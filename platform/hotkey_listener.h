#pragma once
// The system-wide hotkey as one thread sees it: registrations that the system ties to the thread
// that made them, and that thread's message queue, where every press of a registered combination
// arrives as a hotkey message. Modelled on the Win32 calls it stands for (RegisterHotKey and
// UnregisterHotKey with no window, GetLastError, PeekMessageW with PM_REMOVE, TranslateMessage and
// DispatchMessageW, PostThreadMessageW of WM_QUIT), so every backend reports in Win32's terms.
// Backends: x11/ (XGrabKey on the root window, on a display connection of its own), win32/, and
// fake/ (scripted, for tests).
//
// Threads: a listener is made by HotkeyListenerFactory::make_listener on the thread that will use
// it, and every method except post_quit must be called on that thread only; post_quit may be
// called from any thread while the listener exists. The listener's registrations end with it.
// Waits: no method waits for a message or for another program; each is at most a few round trips
// to the display server.
// Failures: a call that fails returns false and leaves its Win32 error code for last_error(); no
// method throws.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qv::platform {

// Modifier flags of register_hotkey, as RegisterHotKey takes them.
inline constexpr std::uint32_t kModAlt = 0x0001;
inline constexpr std::uint32_t kModControl = 0x0002;
inline constexpr std::uint32_t kModShift = 0x0004;
inline constexpr std::uint32_t kModWin = 0x0008;

// Message numbers of the queue.
inline constexpr std::uint32_t kWmHotkey = 0x0312;
inline constexpr std::uint32_t kWmQuit = 0x0012;

// Error codes of last_error(), as GetLastError gives them.
// The combination is registered already, by another program or another thread (X11: the grab
// was refused with BadAccess).
inline constexpr std::uint32_t kErrorHotkeyAlreadyRegistered = 1409;
// Win32's answer to some combinations it will not take (the pages suggest adding a modifier).
inline constexpr std::uint32_t kErrorInvalidWindowHandle = 1400;
// unregister_hotkey of an identifier this listener does not hold.
inline constexpr std::uint32_t kErrorHotkeyNotRegistered = 1419;
// A modifier flag the backend does not know, or (X11) a virtual key without a key symbol or
// without a key that produces it on this keyboard. Such a key is never grabbed as "any key".
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
// (X11) There is no X display to register on: DISPLAY is unset or names no reachable server,
// as in a session without X11 or XWayland.
inline constexpr std::uint32_t kErrorNotSupported = 50;

// One message taken from the queue.
struct QueuedMessage {
    std::uint32_t message = 0;  // kWmHotkey, kWmQuit or any other message number
    int hotkey_id = 0;          // kWmHotkey: the identifier given to register_hotkey
    // When the message was posted, in the system's milliseconds: for a press, the key event's time
    // (X11: the X server time of the KeyPress, which the window manager's focus rules compare).
    std::uint32_t time = 0;
};

class HotkeyListener {
  public:
    virtual ~HotkeyListener() = default;

    // Registers the combination `modifiers` (kMod* flags) + `vk` (a Windows virtual-key code)
    // under `id` for this thread: from now on each press, and each key repeat while it is held,
    // queues one kWmHotkey message with this `id`. Caps Lock and Num Lock do not matter. No
    // modifier at all is allowed. False when refused: last_error() is then
    // kErrorHotkeyAlreadyRegistered (taken, also when `id` is in use here),
    // kErrorInvalidParameter, kErrorNotSupported or another code of the system.
    virtual bool register_hotkey(int id, std::uint32_t modifiers, std::uint32_t vk) = 0;

    // Ends the registration `id`; messages already queued stay. False when refused: last_error()
    // is kErrorHotkeyNotRegistered (not held here) or another code of the system.
    virtual bool unregister_hotkey(int id) = 0;

    // The error code left by the last call that failed on this listener.
    virtual std::uint32_t last_error() const = 0;

    // This desktop's own words for `code` as this listener produces it, where a Win32 text would
    // name a Windows error the desktop never had (X11: no display, a key that cannot be grabbed).
    // nullopt where the Win32 text holds (Win32 itself; a combination already taken).
    virtual std::optional<std::string> error_text(std::uint32_t /*code*/) const {
        return std::nullopt;
    }

    // Takes the oldest message off the queue, or returns nullopt at once when there is none. A
    // posted quit comes out as kWmQuit once every message queued before it has been taken.
    virtual std::optional<QueuedMessage> peek_message() = 0;

    // Hands the message last returned by peek_message to the system's translation and dispatch;
    // does nothing when there is none or the system has nothing to do with it (X11).
    virtual void dispatch_message() = 0;

    // Queues a kWmQuit for the listener's thread. Any thread; never waits.
    virtual void post_quit() = 0;
};

// Makes listeners. The one object lives as long as the program and may be called from any thread,
// from several at once; each listener it makes belongs to the calling thread.
class HotkeyListenerFactory {
  public:
    virtual ~HotkeyListenerFactory() = default;

    // Never null. A listener that cannot reach the desktop is still made: it refuses every
    // registration (X11 without a display: kErrorNotSupported) and its queue holds only quits.
    virtual std::unique_ptr<HotkeyListener> make_listener() = 0;
};

}  // namespace qv::platform

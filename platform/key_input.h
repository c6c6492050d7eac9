#pragma once
// Synthetic keyboard input into whatever window has the keyboard focus. Backends: x11/ (XTest),
// win32/ (SendInput), fake/ (records, for tests).
//
// Threads: any thread; calls are serialised inside the backend. Waits: only as long as the
// system takes to accept the events (X11: a short settle after each keyboard remap while typing
// Unicode), never for the receiving program. Failures are the count of events taken.
#include <cstddef>
#include <cstdint>
#include <span>

namespace qv::platform {

// One key event: a press or a release of a Windows virtual-key code (Ctrl 0x11, Shift 0x10,
// Alt 0x12, 'A'..'Z' 0x41..0x5A, '0'..'9' 0x30..0x39, F1..F24 0x70..0x87, ...), or of one UTF-16
// unit typed as itself (Win32: KEYEVENTF_UNICODE with the unit as scan code).
struct KeyEvent {
    enum class Kind { kVirtualKey, kUnicode };
    Kind kind = Kind::kVirtualKey;
    std::uint16_t code = 0;
    bool release = false;
    bool operator==(const KeyEvent&) const = default;
};

class KeyInput {
  public:
    virtual ~KeyInput() = default;

    // Sends the events in order, as one uninterrupted sequence, and returns how many the system
    // took: all of them, or fewer when it refused one (those before it have been sent; Win32:
    // the answer of the one SendInput call). Modifiers the user holds down do not mix in: the X11
    // backend releases them first and presses them again after; any other key down that the
    // events press is released first and left up, or its press would count only as a repeat. No
    // key the events pressed stays down when a send stops early (X11 releases them; Win32's
    // SendInput takes all the events or, blocked, none). A virtual key is the key that gives its
    // symbol in whichever group of the layout has it, and reaches the program as that symbol
    // (X11: Ctrl+V is the key of v, also while a Cyrillic group is active); the active group is
    // as it was afterwards. A surrogate pair typed as two kUnicode presses arrives as the one
    // character. An empty sequence sends nothing and returns 0.
    virtual std::size_t send(std::span<const KeyEvent> events) = 0;
};

}  // namespace qv::platform

#pragma once
// Focus on the operating system's desktop: which top-level window has the keyboard focus, whether
// two handles name one window and whether a window still exists. Backends: x11/ (Xlib, on a
// connection of its own) and fake/ (scripted, for tests).
//
// Threads: every method may be called from any thread; calls are serialised inside the backend.
// No method waits for another program: each is a few round trips to the display server at most.
// Failures of the display server are answered as "no window" or false, never thrown.
#include <cstdint>
#include <optional>
#include <string>

#include "base/native_window.h"

namespace qv::platform {

using qv::NativeWindow;

// The virtual-key code of Insert, the key of the Shift+Insert paste.
inline constexpr std::uint16_t kVkInsert = 0x2D;

// The keys a program binds by default to paste: Ctrl unless `ctrl` is false, Shift when `shift`,
// Alt when `alt`, and the key `vk` (a KeyEvent virtual-key code); they paste the clipboard, or
// the primary selection when `primary` (Clipboard::primary_selection).
struct BoundPasteKeys {
    std::uint16_t vk = 0;
    bool shift = false;
    bool alt = false;
    bool ctrl = true;
    bool primary = false;
    bool operator==(const BoundPasteKeys&) const = default;
};

// What makes a program ask the user before it pastes a text: nothing, a line break in it
// (xfce4-terminal), or any control character, tabs and line breaks included (urxvt's
// confirm-paste).
enum class PasteConfirmation { kNever, kLineBreak, kControlCharacter };

// What kind of program a paste-key program is, as the log names it.
enum class ProgramKind { kTerminal, kEditor };

// A program that does not paste on Ctrl+V: a terminal emulator (Ctrl+V is a control character for
// the program running inside it) or an editor whose Ctrl+V is something else (Emacs, gvim). Its
// name as its window class gives it (lower case), the keys it binds to paste, or none when no key
// of its defaults pastes anything (text must be typed into it then: other keys reach the program
// running inside as typed characters), what makes it ask the user before pasting, and whether it
// keeps its paste off until it has asked a new clipboard owner for its formats.
struct PasteKeyProgram {
    std::string name;
    std::optional<BoundPasteKeys> paste_keys;
    PasteConfirmation confirms = PasteConfirmation::kNever;
    bool watches_clipboard = false;
    ProgramKind kind = ProgramKind::kTerminal;
    bool operator==(const PasteKeyProgram&) const = default;
};

class Focus {
  public:
    virtual ~Focus() = default;

    // The top-level window that has the keyboard focus now, or nullopt when no window has it
    // (focus on the root, on nothing, or on a window that is already gone).
    virtual std::optional<NativeWindow> foreground_window() = 0;

    // Whether `a` and `b` belong to the same top-level window: a toolkit may focus a child of its
    // window, so two different handles can name one window. False when either is gone (unless
    // they are equal).
    virtual bool is_same_window(NativeWindow a, NativeWindow b) = 0;

    // Whether `window` still exists. False for 0.
    virtual bool window_exists(NativeWindow window) = 0;

    // Asks for `window` (a top-level window, as foreground_window names it) to become the
    // foreground window with the keyboard focus, as SetForegroundWindow does. Returns at once,
    // without waiting for the move: true when the request was made, false when it was refused
    // (the window is gone or cannot take the focus; Win32: the system's foreground rules). Poll
    // foreground_window to see it arrive. X11: a _NET_ACTIVE_WINDOW request as a pager makes it,
    // or, with no window manager, the input focus set directly.
    virtual bool set_foreground_window(NativeWindow window) = 0;

    // The paste-key program `window` belongs to, or nullopt for a window of a program that pastes
    // on Ctrl+V. X11: the WM_CLASS of its top-level window names one of the programs of
    // x11/paste_key_programs.h (the class first, then the instance). Win32, where terminals paste
    // on Ctrl+V, and a gone window: nullopt.
    virtual std::optional<PasteKeyProgram> paste_key_program_of(NativeWindow window) = 0;
};

}  // namespace qv::platform

#pragma once
// The system clipboard as the inserter uses it: its Unicode text, and a counter that moves
// whenever its content changes. Backends: x11/ (the CLIPBOARD selection), win32/ (the
// CF_UNICODETEXT format), fake/ (in memory, for tests).
//
// Threads: every method may be called from any thread; calls are serialised inside the backend.
// Waits: no call waits longer than 500 ms for another program (a clipboard owner that never
// answers, a clipboard another program keeps open); past that it fails with kOpenFailed.
// Failures are values, never thrown.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/native_window.h"

namespace qv::platform {

using qv::NativeWindow;

// Which step failed. On Win32 each is the call of that name reporting failure, whatever
// GetLastError holds; other backends map their own failures onto the same values.
enum class ClipboardError {
    kOpenFailed,        // OpenClipboard; X11: the owner did not answer in time, or no connection
    kNoText,            // GetClipboardData(CF_UNICODETEXT) gave no handle; X11: no owner, or the
                        // owner offers no text
    kLockFailed,        // GlobalLock of the clipboard's block; X11: the owner's answer broke off
    kEmptyFailed,       // EmptyClipboard; X11: the selection could not be released
    kAllocFailed,       // GlobalAlloc of the new block
    kLockMemoryFailed,  // GlobalLock of the new block
    kSetFailed,         // SetClipboardData; X11: the selection could not be owned
};

// What one program asked of the text this process last put on the clipboard: how often it asked
// which formats it offers (a program watching the clipboard looks at a new owner's formats before
// it will paste), and how often it fetched the text itself.
struct ClipboardRequests {
    std::uint64_t formats = 0;
    std::uint64_t text = 0;
    bool operator==(const ClipboardRequests&) const = default;
};

class Clipboard {
  public:
    virtual ~Clipboard() = default;

    // The clipboard's text as UTF-8, up to its first NUL (a text is held the way Win32 reads it
    // back); ill-formed units or bytes become U+FFFD. kNoText when it holds no text (an image,
    // nothing). X11: the owner is asked which formats it offers first, and its data is taken as
    // text only where it offers text. Never changes the clipboard or its change count.
    virtual std::expected<std::string, ClipboardError> read_text() = 0;

    // Replaces the whole content by `text` (UTF-8) as Unicode text. On success the change count
    // has already moved when the call returns. A failure may leave the clipboard emptied.
    // X11 and Win32: a copy another program made after this process last read or wrote the
    // clipboard is the later one and stays; the call succeeds without replacing it.
    virtual std::expected<void, ClipboardError> write_text(std::string_view text) = 0;

    // Replaces the whole content by `text` (UTF-8) as Unicode text, whatever another program
    // copied meanwhile: the write of a text about to be pasted, which must be what the paste
    // keys find. On success the change count has moved. A failure may leave the clipboard
    // emptied.
    virtual std::expected<void, ClipboardError> take_text(std::string_view text) = 0;

    // Leaves the clipboard holding nothing. On success the change count has moved. X11 and Win32:
    // leave a later copy as write_text does.
    virtual std::expected<void, ClipboardError> empty() = 0;

    // Hands the text this process serves to the desktop's clipboard manager, so that it stays on
    // the clipboard after the process has ended; for the process's last moments. X11: the
    // CLIPBOARD_MANAGER selection's SAVE_TARGETS request, waiting at most 1 s for the manager;
    // nothing when no manager runs or another program owns the clipboard. Elsewhere nothing
    // (Win32 keeps what was set after its writer ends).
    virtual void keep_after_exit() {}

    // Moves (by any step) each time any program changes the content, this one included; never
    // moves on a read. Win32: GetClipboardSequenceNumber.
    virtual std::uint64_t change_count() = 0;

    // What the program that `window` belongs to has asked of the text this process last wrote or
    // took, counted from that call's return. Only that program's requests count: another's (a
    // clipboard manager fetching every new text) never do; X11: the requests whose requesting
    // window was made by the X client that made `window`. `window` 0 names no program: nothing
    // counts. nullopt where the backend cannot see the requests (Win32, whose clipboard hands the
    // text out itself). Never waits.
    virtual std::optional<ClipboardRequests> requests_of(NativeWindow /*window*/) {
        return std::nullopt;
    }

    // The selection some programs paste instead of the clipboard (X11: PRIMARY, the text selected
    // last, which xterm pastes on Shift+Insert), as a clipboard of its own with the same promises;
    // it lives as long as this one. nullptr where the system has none (Win32).
    virtual Clipboard* primary_selection() { return nullptr; }
};

}  // namespace qv::platform

#include "platform/win32/clipboard.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

#include "platform/win32/wide_text.h"

namespace qv::platform {

std::expected<std::string, ClipboardError> Win32Clipboard::read_text() {
    std::lock_guard lock(mutex_);
    if (!OpenClipboard(nullptr)) return std::unexpected(ClipboardError::kOpenFailed);
    seen_ = GetClipboardSequenceNumber();  // no other program can change it while it is open
    const HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (data == nullptr) {
        CloseClipboard();
        return std::unexpected(ClipboardError::kNoText);
    }
    const auto* units = static_cast<const wchar_t*>(GlobalLock(data));
    if (units == nullptr) {
        CloseClipboard();
        return std::unexpected(ClipboardError::kLockFailed);
    }
    // The block may be larger than its text, or (from a careless writer) lack the final NUL.
    const std::size_t size = GlobalSize(data) / sizeof(wchar_t);
    const std::wstring_view all(units, size);
    const std::string text = from_wide(all.substr(0, all.find(L'\0')));
    GlobalUnlock(data);
    CloseClipboard();
    return text;
}

std::expected<void, ClipboardError> Win32Clipboard::write_text(std::string_view text) {
    return put_text(text, false);
}

std::expected<void, ClipboardError> Win32Clipboard::take_text(std::string_view text) {
    return put_text(text, true);
}

std::expected<void, ClipboardError> Win32Clipboard::put_text(std::string_view text,
                                                             bool replacing) {
    const std::wstring units = to_wide(text);
    const std::size_t bytes = (units.size() + 1) * sizeof(wchar_t);
    std::lock_guard lock(mutex_);
    const auto opened = open_for_change(replacing);
    if (!opened) return std::unexpected(opened.error());
    if (!*opened) return {};
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (block == nullptr) {
        close_after_change();
        return std::unexpected(ClipboardError::kAllocFailed);
    }
    void* memory = GlobalLock(block);
    if (memory == nullptr) {
        GlobalFree(block);
        close_after_change();
        return std::unexpected(ClipboardError::kLockMemoryFailed);
    }
    std::memcpy(memory, units.c_str(), bytes);  // c_str() ends with the NUL unit
    GlobalUnlock(block);
    if (SetClipboardData(CF_UNICODETEXT, block) == nullptr) {
        GlobalFree(block);
        close_after_change();
        return std::unexpected(ClipboardError::kSetFailed);
    }
    close_after_change();  // the block now belongs to the clipboard
    return {};
}

std::expected<void, ClipboardError> Win32Clipboard::empty() {
    std::lock_guard lock(mutex_);
    const auto opened = open_for_change();
    if (!opened) return std::unexpected(opened.error());
    if (*opened) close_after_change();
    return {};
}

// A copy made since the caller last looked is the later one and stays: putting an earlier text
// back must not replace it. Checked with the clipboard open, so no copy can slip in before our
// own change.
bool Win32Clipboard::changed_elsewhere() {
    const std::uint32_t now = GetClipboardSequenceNumber();
    const bool changed = seen_ && *seen_ != now;
    seen_ = now;
    return changed;
}

std::expected<bool, ClipboardError> Win32Clipboard::open_for_change(bool replacing) {
    if (!OpenClipboard(nullptr)) return std::unexpected(ClipboardError::kOpenFailed);
    if (changed_elsewhere() && !replacing) {
        CloseClipboard();
        return false;
    }
    if (!EmptyClipboard()) {
        CloseClipboard();
        return std::unexpected(ClipboardError::kEmptyFailed);
    }
    return true;
}

// The count is read once the clipboard is closed, since closing it may move the count again (Wine
// does after a set). A copy landing between the two calls is concurrent with this one and counts
// as the older.
void Win32Clipboard::close_after_change() {
    CloseClipboard();
    seen_ = GetClipboardSequenceNumber();
}

std::uint64_t Win32Clipboard::change_count() { return GetClipboardSequenceNumber(); }

}  // namespace qv::platform

#pragma once
// The Win32 clipboard's Unicode text (CF_UNICODETEXT) in movable global memory, opened without an
// owner window. No call is retried: a clipboard that another program holds open fails at once.
#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/clipboard.h"

namespace qv::platform {

class Win32Clipboard final : public Clipboard {
  public:
    std::expected<std::string, ClipboardError> read_text() override;
    std::expected<void, ClipboardError> write_text(std::string_view text) override;
    std::expected<void, ClipboardError> take_text(std::string_view text) override;
    std::expected<void, ClipboardError> empty() override;
    std::uint64_t change_count() override;
    // The system hands the text to the programs that ask, unseen; there is no second selection.
    std::optional<ClipboardRequests> requests_of(NativeWindow) override { return std::nullopt; }
    Clipboard* primary_selection() override { return nullptr; }

  private:
    // With the clipboard open: whether another program changed it since the caller last read or
    // wrote it; either way that state counts as seen from now on.
    bool changed_elsewhere();
    // Opens and empties the clipboard for a change of ours: true when it is open and empty,
    // false when a later copy stays (the clipboard is closed again; never with `replacing`).
    std::expected<bool, ClipboardError> open_for_change(bool replacing = false);
    // write_text and take_text: the text put in place of what open_for_change emptied.
    std::expected<void, ClipboardError> put_text(std::string_view text, bool replacing);
    // Closes the clipboard after a change of ours and remembers the count it leaves.
    void close_after_change();

    // The clipboard is open to one thread at a time; two of ours must not race for it.
    std::mutex mutex_;
    // GetClipboardSequenceNumber when a call last read or wrote the clipboard. None before the
    // first: the first write or empty replaces whatever the clipboard holds.
    std::optional<std::uint32_t> seen_;
};

}  // namespace qv::platform

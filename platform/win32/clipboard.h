#pragma once
// The Win32 clipboard's Unicode text (CF_UNICODETEXT) in movable global memory, opened without an
// owner window. No call is retried: a clipboard that another program holds open fails at once.
#include <mutex>

#include "platform/clipboard.h"

namespace qv::platform {

class Win32Clipboard final : public Clipboard {
  public:
    std::expected<std::string, ClipboardError> read_text() override;
    std::expected<void, ClipboardError> write_text(std::string_view text) override;
    std::expected<void, ClipboardError> empty() override;
    std::uint64_t change_count() override;

  private:
    // The clipboard is open to one thread at a time; two of ours must not race for it.
    std::mutex mutex_;
};

}  // namespace qv::platform

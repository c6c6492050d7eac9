#include "inserter/clipboard.h"

#include <fmt/format.h>

#include <array>
#include <system_error>
#include <thread>
#include <vector>

#include "base/diag.h"
#include "base/utf8.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using platform::ClipboardError;
using platform::KeyEvent;

constexpr std::string_view kTarget = "inserter::clipboard";
constexpr auto kReadBackLimit = 80ms;
constexpr auto kPollInterval = 5ms;
// A save read that fails for another reason than "no text" is tried this often, this far apart,
// within this long (a clipboard busy for a moment, an owner slow to answer).
constexpr int kSaveAttempts = 3;
constexpr auto kSaveRetryPause = 10ms;
constexpr auto kSaveLimit = 500ms;
constexpr std::uint64_t kDefaultRestoreDelayMs = 30;
constexpr std::string_view kNotHeldText = "The clipboard did not hold the text after writing it";

constexpr std::uint16_t kVkControl = 0x11;
constexpr std::uint16_t kVkShift = 0x10;
constexpr std::uint16_t kVkAlt = 0x12;
constexpr std::string_view kNoPasteKeysText = "The target window binds no key to paste";

KeyEvent vk(std::uint16_t code, bool release) {
    return {KeyEvent::Kind::kVirtualKey, code, release};
}

std::expected<void, InsertError> send_custom_paste(platform::KeyInput& keys,
                                                   const PasteKeys& paste) {
    std::vector<KeyEvent> events{vk(kVkControl, false)};
    if (paste.shift) events.push_back(vk(kVkShift, false));
    if (paste.alt) events.push_back(vk(kVkAlt, false));
    events.push_back(vk(paste.vk, false));
    events.push_back(vk(paste.vk, true));
    if (paste.alt) events.push_back(vk(kVkAlt, true));
    if (paste.shift) events.push_back(vk(kVkShift, true));
    events.push_back(vk(kVkControl, true));
    const std::size_t sent = keys.send(events);
    if (sent < events.size()) {
        return std::unexpected(InsertError::send_input(fmt::format(
            "Failed to send custom paste: only {} out of {} inputs sent", sent, events.size())));
    }
    return {};
}

std::expected<void, InsertError> send_paste_keys(platform::KeyInput& keys, const PasteKeys& paste) {
    switch (paste.kind) {
        case PasteKeys::Kind::CtrlV:
            return send_ctrl_key(keys, 'V');
        case PasteKeys::Kind::Custom:
            return send_custom_paste(keys, paste);
        case PasteKeys::Kind::NoneBound:
            break;
    }
    return std::unexpected(InsertError::send_input(std::string(kNoPasteKeysText)));
}

// The clipboard's text before the paste: none when it holds no text; an error when reading keeps
// failing otherwise. A read during which another program copied is read again, so what comes back
// after the paste is that program's copy, not the text it replaced.
std::expected<std::optional<std::string>, InsertError> save_clipboard(
    const InserterContext& context) {
    const auto first = context.clock.now();
    for (int attempt = 1;; ++attempt) {
        const std::uint64_t before = context.clipboard.change_count();
        auto read = context.clipboard.read_text();
        const bool last = attempt == kSaveAttempts || context.clock.now() - first >= kSaveLimit;
        if (!last && context.clipboard.change_count() != before) continue;
        if (read) return std::optional<std::string>(std::move(*read));
        if (read.error() == ClipboardError::kNoText) return std::optional<std::string>();
        if (last) return std::unexpected(clipboard_error(read.error()));
        context.clock.sleep_for(kSaveRetryPause);
    }
}

// Waits until the clipboard reads back `held`: false when it has not within 80 ms.
bool wait_for_read_back(const InserterContext& context, std::string_view held) {
    const auto deadline = context.clock.now() + kReadBackLimit;
    for (;;) {
        const auto read = context.clipboard.read_text();
        if (read && *read == held) return true;
        if (context.clock.now() >= deadline) return false;
        context.clock.sleep_for(kPollInterval);
    }
}

struct RestoreJob {
    platform::Clipboard& clipboard;
    Clock& clock;
    PasteGate& gate;
    std::string pasted;  // as held
    std::optional<std::string> saved;
    std::uint64_t written_count;
    std::uint64_t delay_ms;
};

void report_restore(const std::expected<bool, InsertError>& restored) {
    if (!restored) {
        diag::error(kTarget, "Failed to restore clipboard content: {}", restored.error().display());
    } else if (*restored) {
        diag::debug(kTarget, "Clipboard restored");
    } else {
        diag::debug(kTarget, "Clipboard changed since the paste; leaving it as is");
    }
}

// Puts the saved text back after a paste that sent no keys, unless another program copied since
// the write.
void put_saved_back(const InserterContext& context, const std::optional<std::string>& saved,
                    std::uint64_t written_count) {
    if (context.clipboard.change_count() != written_count) return;
    const auto put = saved ? context.clipboard.write_text(*saved) : context.clipboard.empty();
    if (!put) report_restore(std::unexpected(clipboard_error(put.error())));
}

void restore_clipboard_after_delay(const RestoreJob& job) {
    job.clock.sleep_for(std::chrono::milliseconds(job.delay_ms));
    report_restore(
        restore_clipboard_if_unchanged(job.clipboard, job.saved, job.pasted, job.written_count));
    job.gate.release();
}

}  // namespace

std::string_view clipboard_error_text(ClipboardError error) {
    switch (error) {
        case ClipboardError::kOpenFailed:
            return "Failed to open clipboard";
        case ClipboardError::kNoText:
            return "No text data in clipboard";
        case ClipboardError::kLockFailed:
            return "Failed to lock clipboard data";
        case ClipboardError::kEmptyFailed:
            return "Failed to empty clipboard";
        case ClipboardError::kAllocFailed:
            return "Failed to allocate memory";
        case ClipboardError::kLockMemoryFailed:
            return "Failed to lock memory";
        case ClipboardError::kSetFailed:
            return "Failed to set clipboard data";
    }
    return "Failed to open clipboard";
}

InsertError clipboard_error(ClipboardError error) {
    return InsertError::clipboard(std::string(clipboard_error_text(error)));
}

std::expected<void, InsertError> send_ctrl_key(platform::KeyInput& keys, char key) {
    const char upper = key >= 'a' && key <= 'z' ? static_cast<char>(key - 'a' + 'A') : key;
    if (std::string_view("ACVXZ").find(upper) == std::string_view::npos) {
        return std::unexpected(InsertError::send_input(fmt::format("Unsupported key: {}", key)));
    }
    const auto code = static_cast<std::uint16_t>(upper);
    const std::array events{vk(kVkControl, false), vk(code, false), vk(code, true),
                            vk(kVkControl, true)};
    const std::size_t sent = keys.send(events);
    if (sent < events.size()) {
        return std::unexpected(InsertError::send_input(fmt::format(
            "Failed to send Ctrl+{}: only {} out of {} inputs sent", key, sent, events.size())));
    }
    return {};
}

std::string_view held_form(std::string_view text) { return text.substr(0, text.find('\0')); }

std::expected<bool, InsertError> restore_clipboard_if_unchanged(
    platform::Clipboard& clipboard, const std::optional<std::string>& saved,
    std::string_view pasted, std::uint64_t written_count) {
    if (clipboard.change_count() != written_count) return false;
    const auto current = clipboard.read_text();
    if (!current || *current != held_form(pasted)) return false;
    const auto put = saved ? clipboard.write_text(*saved) : clipboard.empty();
    if (!put) return std::unexpected(clipboard_error(put.error()));
    return true;
}

std::expected<InsertOutcome, InsertError> paste_via_clipboard(const InserterContext& context,
                                                              std::string_view text,
                                                              const InsertOptions& options) {
    const auto start = context.clock.now();
    diag::debug(kTarget, "Pasting {} characters via clipboard", count_chars(text));
    context.gate.acquire();

    auto saved = save_clipboard(context);
    if (!saved) {
        context.gate.release();
        return std::unexpected(std::move(saved.error()));
    }
    // The prompt must be what the paste keys find, even over a copy made since the save.
    if (auto written = context.clipboard.take_text(text); !written) {
        if (*saved) (void)context.clipboard.write_text(**saved);
        context.gate.release();
        return std::unexpected(clipboard_error(written.error()));
    }
    const std::uint64_t written_count = context.clipboard.change_count();
    const std::string_view held = held_form(text);
    if (!wait_for_read_back(context, held)) {
        put_saved_back(context, *saved, written_count);
        context.gate.release();
        return std::unexpected(InsertError::clipboard(std::string(kNotHeldText)));
    }

    if (auto pasted = send_paste_keys(context.keys, options.paste_keys); !pasted) {
        report_restore(
            restore_clipboard_if_unchanged(context.clipboard, *saved, held, written_count));
        context.gate.release();
        return std::unexpected(std::move(pasted.error()));
    }

    RestoreJob job{context.clipboard,
                   context.clock,
                   context.gate,
                   std::string(held),
                   std::move(*saved),
                   written_count,
                   options.restore_delay_ms.value_or(kDefaultRestoreDelayMs)};
    try {
        std::thread([job] { restore_clipboard_after_delay(job); }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: restore here, so the gate never stays taken.
        restore_clipboard_after_delay(job);
    }
    diag::debug(kTarget, "Clipboard paste issued (restore scheduled)");
    return InsertOutcome{whole_ms(start, context.clock.now()), InsertMethod::Clipboard};
}

}  // namespace qv

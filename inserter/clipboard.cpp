#include "inserter/clipboard.h"

#include <fmt/format.h>

#include <algorithm>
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
// A target that watches the clipboard asks the new owner's formats within moments and keeps its
// paste off until it has them; most targets ask only on the paste keys, so this is a bound, and a
// longer one for a target known to watch (a busy machine may take that long to schedule it).
constexpr auto kSeenLimit = 30ms;
constexpr auto kWatcherSeenLimit = 1000ms;
// How long a target may take from the paste keys to fetching the text.
constexpr auto kTakenLimit = 2000ms;
constexpr auto kRequestPoll = 2ms;
// How long a paste the target asks the user to confirm is watched for, and how often.
constexpr auto kConfirmWatch = 60s;
constexpr auto kConfirmPoll = 50ms;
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
constexpr std::string_view kNoPrimaryText = "This desktop has no primary selection to paste";

KeyEvent vk(std::uint16_t code, bool release) {
    return {KeyEvent::Kind::kVirtualKey, code, release};
}

std::expected<void, InsertError> send_custom_paste(platform::KeyInput& keys,
                                                   const PasteKeys& paste) {
    std::vector<KeyEvent> events;
    if (paste.ctrl) events.push_back(vk(kVkControl, false));
    if (paste.shift) events.push_back(vk(kVkShift, false));
    if (paste.alt) events.push_back(vk(kVkAlt, false));
    events.push_back(vk(paste.vk, false));
    events.push_back(vk(paste.vk, true));
    if (paste.alt) events.push_back(vk(kVkAlt, true));
    if (paste.shift) events.push_back(vk(kVkShift, true));
    if (paste.ctrl) events.push_back(vk(kVkControl, true));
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
    const InserterContext& context, platform::Clipboard& board) {
    const auto first = context.clock.now();
    for (int attempt = 1;; ++attempt) {
        const std::uint64_t before = board.change_count();
        auto read = board.read_text();
        const bool last = attempt == kSaveAttempts || context.clock.now() - first >= kSaveLimit;
        if (!last && board.change_count() != before) continue;
        if (read) return std::optional<std::string>(std::move(*read));
        if (read.error() == ClipboardError::kNoText) return std::optional<std::string>();
        if (last) return std::unexpected(clipboard_error(read.error()));
        context.clock.sleep_for(kSaveRetryPause);
    }
}

// Waits until the clipboard reads back `held`: false when it has not within 80 ms.
bool wait_for_read_back(const InserterContext& context, platform::Clipboard& board,
                        std::string_view held) {
    const auto deadline = context.clock.now() + kReadBackLimit;
    for (;;) {
        const auto read = board.read_text();
        if (read && *read == held) return true;
        if (context.clock.now() >= deadline) return false;
        context.clock.sleep_for(kPollInterval);
    }
}

// Waits until the target's requests of the pasted text satisfy `enough`, for at most `limit`:
// true at once where the requests cannot be seen.
template <typename Enough>
bool wait_for_requests(const InserterContext& context, platform::Clipboard& board,
                       platform::NativeWindow target, std::chrono::milliseconds limit,
                       Enough enough) {
    const auto deadline = context.clock.now() + limit;
    for (;;) {
        const auto asked = board.requests_of(target);
        if (!asked || enough(*asked)) return true;
        if (context.clock.now() >= deadline) return false;
        context.clock.sleep_for(kRequestPoll);
    }
}

// Whether the target asks the user before it pastes `text`.
bool asks_to_confirm(platform::PasteConfirmation confirms, std::string_view text) {
    switch (confirms) {
        case platform::PasteConfirmation::kNever:
            return false;
        case platform::PasteConfirmation::kLineBreak:
            return text.find_first_of("\r\n") != std::string_view::npos;
        case platform::PasteConfirmation::kControlCharacter:
            return std::ranges::any_of(text, [](char c) { return c >= 0 && c < 0x20; });
    }
    return false;
}

struct RestoreJob {
    platform::Clipboard& clipboard;
    Clock& clock;
    PasteGate& gate;
    std::string pasted;  // as held
    std::optional<std::string> saved;
    std::uint64_t written_count;
    std::uint64_t delay_ms;
    bool watch_confirmation;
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

// A target that asks the user first may put the text on the clipboard itself once the user
// agrees, long after the restore (xfce4-terminal pastes from the clipboard it then owns, and keeps
// the text there): each change after the restore is looked at, and the saved text put back over
// the pasted one, until another text is copied or the watch ends. Gives way at once to a paste
// that wants the gate.
void watch_for_confirmed_paste(const RestoreJob& job) {
    job.gate.watch();
    std::uint64_t seen = job.clipboard.change_count();
    const auto deadline = job.clock.now() + kConfirmWatch;
    while (job.clock.now() < deadline && !job.gate.wanted()) {
        job.clock.sleep_for(kConfirmPoll);
        if (job.clipboard.change_count() == seen) continue;
        const auto restored =
            restore_clipboard_if_still_pasted(job.clipboard, job.saved, job.pasted, seen);
        report_restore(restored);
        if (!restored || !*restored) return;
        seen = job.clipboard.change_count();
    }
}

void restore_clipboard_after_delay(const RestoreJob& job) {
    job.clock.sleep_for(std::chrono::milliseconds(job.delay_ms));
    report_restore(
        restore_clipboard_if_still_pasted(job.clipboard, job.saved, job.pasted, job.written_count));
    if (job.watch_confirmation) watch_for_confirmed_paste(job);
    job.gate.release();
}

// Puts the saved text back at once after a paste that failed.
void put_saved_back(platform::Clipboard& board, const std::optional<std::string>& saved,
                    std::string_view pasted, std::uint64_t written_count) {
    const auto restored = restore_clipboard_if_still_pasted(board, saved, pasted, written_count);
    if (!restored) report_restore(restored);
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

std::string held_form(std::string_view text) {
    std::string held;
    held.reserve(text.size());
    for (char c : text) {
        if (c != '\0') held.push_back(c);
    }
    return held;
}

std::expected<bool, InsertError> restore_clipboard_if_still_pasted(
    platform::Clipboard& clipboard, const std::optional<std::string>& saved,
    std::string_view pasted, std::uint64_t written_count) {
    if (clipboard.change_count() != written_count) {
        const auto current = clipboard.read_text();
        if (!current || *current != held_form(pasted)) return false;
    }
    const auto put = saved ? clipboard.write_text(*saved) : clipboard.empty();
    if (!put) return std::unexpected(clipboard_error(put.error()));
    return true;
}

std::expected<InsertOutcome, InsertError> paste_via_clipboard(const InserterContext& context,
                                                              std::string_view text,
                                                              const InsertOptions& options) {
    const auto start = context.clock.now();
    diag::debug(kTarget, "Pasting {} characters via clipboard", count_chars(text));
    const PasteKeys& keys = options.paste_keys;
    platform::Clipboard* const chosen = keys.kind == PasteKeys::Kind::Custom && keys.primary
                                            ? context.clipboard.primary_selection()
                                            : &context.clipboard;
    if (!chosen) return std::unexpected(InsertError::send_input(std::string(kNoPrimaryText)));
    platform::Clipboard& board = *chosen;
    context.gate.acquire();

    auto saved = save_clipboard(context, board);
    if (!saved) {
        context.gate.release();
        return std::unexpected(std::move(saved.error()));
    }
    const std::string held = held_form(text);
    // The prompt must be what the paste keys find, even over a copy made since the save.
    if (auto written = board.take_text(held); !written) {
        if (*saved) (void)board.write_text(**saved);
        context.gate.release();
        return std::unexpected(clipboard_error(written.error()));
    }
    const std::uint64_t written_count = board.change_count();
    if (!wait_for_read_back(context, board, held)) {
        put_saved_back(board, *saved, held, written_count);
        context.gate.release();
        return std::unexpected(InsertError::clipboard(std::string(kNotHeldText)));
    }
    // Only the target's own requests tell: a clipboard manager fetches every new text, before the
    // target has looked and whether or not the keys paste.
    const platform::NativeWindow target = options.target_window;
    const auto seen_limit = options.target_watches_clipboard ? kWatcherSeenLimit : kSeenLimit;
    if (!wait_for_requests(
            context, board, target, seen_limit,
            [](const platform::ClipboardRequests& r) { return r.formats > 0 || r.text > 0; })) {
        diag::debug(kTarget,
                    "The target did not look at the new clipboard; sending the paste keys");
    }

    // What the target fetched before the keys is no paste of them.
    const std::uint64_t fetched_before =
        board.requests_of(target).value_or(platform::ClipboardRequests{}).text;
    if (auto pasted = send_paste_keys(context.keys, keys); !pasted) {
        report_restore(restore_clipboard_if_still_pasted(board, *saved, held, written_count));
        context.gate.release();
        return std::unexpected(std::move(pasted.error()));
    }
    if (!wait_for_requests(context, board, target, kTakenLimit,
                           [fetched_before](const platform::ClipboardRequests& r) {
                               return r.text > fetched_before;
                           })) {
        diag::warn(kTarget, "The target did not fetch the pasted text; putting the clipboard back");
        put_saved_back(board, *saved, held, written_count);
        context.gate.release();
        return std::unexpected(InsertError::not_taken());
    }

    const bool confirming = asks_to_confirm(options.target_confirms, held);
    RestoreJob job{board,
                   context.clock,
                   context.gate,
                   held,
                   std::move(*saved),
                   written_count,
                   options.restore_delay_ms.value_or(kDefaultRestoreDelayMs),
                   confirming};
    try {
        std::thread([job] { restore_clipboard_after_delay(job); }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: restore here, so the gate never stays taken.
        restore_clipboard_after_delay(job);
    }
    diag::debug(kTarget, "Clipboard paste issued (restore scheduled)");
    InsertOutcome outcome{whole_ms(start, context.clock.now()), InsertMethod::Clipboard};
    outcome.confirmation_asked = confirming;
    return outcome;
}

}  // namespace qv

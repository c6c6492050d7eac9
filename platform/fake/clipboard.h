#pragma once
// An in-memory clipboard for tests: the test sets what it holds, makes chosen calls fail, and
// sees every change. Another program's copy is `copy_from_other_program`.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/clipboard.h"

namespace qv::platform {

class FakeClipboard final : public Clipboard {
  public:
    enum class Call { kRead, kWrite, kTake, kEmpty };

    // What it holds: a text (kept whole, NUL included), or nullopt for no text.
    std::optional<std::string> contents();
    void copy_from_other_program(std::optional<std::string> text);
    // The next `times` calls of that kind fail with `error` (a write that fails has emptied the
    // clipboard first when `error` is not kOpenFailed, as on Win32).
    void fail(Call call, ClipboardError error, int times = 1);
    // Runs before (after) each call of that kind, outside the lock: a test's other program
    // acting just before the call, or while it is under way (after the call took its value).
    void before(Call call, std::function<void()> action);
    void after(Call call, std::function<void()> action);
    int calls(Call call);
    // From now on the requests of other programs are seen (as on X11); before, requests_of() is
    // nullopt (as on Win32).
    void see_requests();
    // The program of `window` asks which formats the clipboard offers, or fetches its text
    // (nullopt: no text), as a target does on its paste keys; seen by requests_of(window) when
    // see_requests() was called. A window stands for its program here.
    void ask_formats(NativeWindow window);
    std::optional<std::string> fetch_text(NativeWindow window);
    // A primary selection beside this clipboard, made on the first call; primary_selection() is
    // nullptr until then.
    FakeClipboard& primary();

    std::expected<std::string, ClipboardError> read_text() override;
    std::expected<void, ClipboardError> write_text(std::string_view text) override;
    std::expected<void, ClipboardError> take_text(std::string_view text) override;
    std::expected<void, ClipboardError> empty() override;
    std::uint64_t change_count() override;
    std::optional<ClipboardRequests> requests_of(NativeWindow window) override;
    Clipboard* primary_selection() override;

  private:
    std::optional<ClipboardError> take_failure(Call call);
    std::expected<void, ClipboardError> put(Call call, std::string_view text);
    void run_before(Call call);
    void run_after(Call call);

    std::mutex mutex_;
    std::optional<std::string> contents_;
    std::uint64_t changes_ = 0;
    std::map<Call, std::pair<ClipboardError, int>> failures_;
    std::map<Call, std::function<void()>> before_;
    std::map<Call, std::function<void()>> after_;
    std::map<Call, int> calls_;
    bool see_requests_ = false;
    std::map<NativeWindow, ClipboardRequests> requests_;  // since the last write or take
    std::unique_ptr<FakeClipboard> primary_;
};

}  // namespace qv::platform

#include "app/commands/insertion.h"

#include <fmt/format.h>

#include <atomic>
#include <optional>
#include <string>

#include "app/commands/prompts.h"
#include "base/log.h"
#include "base/utf8.h"
#include "config/names.h"

namespace qv::commands {
namespace {

using namespace std::chrono_literals;

constexpr auto kFocusLimit = 300ms;
constexpr auto kFocusPoll = 5ms;
constexpr std::size_t kSnippetChars = 120;
constexpr std::string_view kPickUnderWayText =
    "Failed to insert text: Another prompt is still being inserted";
constexpr std::string_view kRefusedSummary = "Prompt not inserted";
constexpr std::string_view kFocusNotBackText =
    "Failed to insert text: The target window could not be brought back to the front";

std::string failed_to_insert(const InsertError& error) {
    return fmt::format("Failed to insert text: {}", error.display());
}

// The recorded target; a poisoned lock counts as none.
std::optional<platform::NativeWindow> recorded_target(AppState& state) {
    auto target = state.target_window->lock();
    if (!target) return std::nullopt;
    return **target;
}

// Asks for the target to be in front and waits until it is: false when 300 ms have passed
// without it.
bool give_focus_back(platform::Focus& focus, Clock& clock, platform::NativeWindow target) {
    (void)focus.set_foreground_window(target);
    const auto deadline = clock.now() + kFocusLimit;
    for (;;) {
        if (clock.now() >= deadline) {
            log::info(
                "Warning: target window did not regain focus within 300ms; inserting nothing");
            return false;
        }
        const auto foreground = focus.foreground_window();
        if (foreground && focus.is_same_window(*foreground, target)) {
            log::info("Target window regained focus");
            return true;
        }
        clock.sleep_for(kFocusPoll);
    }
}

// How the keys of a custom paste read in the log: "Ctrl+Shift+V", "Shift+Insert (the primary
// selection)".
std::string key_names(const PasteKeys& keys) {
    std::string names = keys.ctrl ? "Ctrl+" : "";
    if (keys.shift) names += "Shift+";
    if (keys.alt) names += "Alt+";
    const bool printable = (keys.vk >= 'A' && keys.vk <= 'Z') || (keys.vk >= '0' && keys.vk <= '9');
    names = printable                        ? names + static_cast<char>(keys.vk)
            : keys.vk == platform::kVkInsert ? names + "Insert"
                                             : fmt::format("{}0x{:02X}", names, keys.vk);
    return keys.primary ? names + " (the primary selection)" : names;
}

// The options for `window`, the target: only its program's clipboard requests count as its paste,
// and a paste-key program (a terminal emulator, Emacs, gvim) takes the keys it binds to paste, or
// has the text typed when it binds none; unless other keys were configured.
InsertOptions options_for(platform::Focus& focus, std::optional<platform::NativeWindow> window,
                          const InsertOptions& configured) {
    InsertOptions options = configured;
    options.target_window = window.value_or(0);
    if (options.paste_keys.kind != PasteKeys::Kind::CtrlV || !window) return options;
    const auto program = focus.paste_key_program_of(*window);
    if (!program) return options;
    const bool editor = program->kind == platform::ProgramKind::kEditor;
    if (!program->paste_keys) {
        log::info(
            "Target window is {} ({}) that binds no key to paste the clipboard; typing the text",
            editor ? "an editor" : "a terminal", program->name);
        options.paste_keys = {.kind = PasteKeys::Kind::NoneBound};
        return options;
    }
    const platform::BoundPasteKeys& keys = *program->paste_keys;
    options.paste_keys = {.kind = PasteKeys::Kind::Custom,
                          .vk = keys.vk,
                          .shift = keys.shift,
                          .alt = keys.alt,
                          .ctrl = keys.ctrl,
                          .primary = keys.primary};
    options.target_confirms = program->confirms;
    options.target_watches_clipboard = program->watches_clipboard;
    log::info("Target window is {} ({}); pasting with {}", editor ? "an editor" : "a terminal",
              program->name, key_names(options.paste_keys));
    return options;
}

// A refused pick is told where the user is: the palette that asked has already gone.
Result<void> refuse(const platform::Desktop& desktop, std::string error) {
    log::info("Prompt not inserted: {}", error);
    desktop.notifier.notify(kRefusedSummary, error);
    return std::unexpected(std::move(error));
}

// Marks a pick as under way for as long as it lives; `taken` is false when another pick was.
class PickUnderWay {
  public:
    explicit PickUnderWay(std::atomic<bool>& flag) : flag_(flag), taken_(!flag.exchange(true)) {}
    ~PickUnderWay() {
        if (taken_) flag_ = false;
    }
    PickUnderWay(const PickUnderWay&) = delete;
    PickUnderWay& operator=(const PickUnderWay&) = delete;
    bool taken() const { return taken_; }

  private:
    std::atomic<bool>& flag_;
    bool taken_;
};

}  // namespace

Result<void> insert_and_hide(const std::string& id, const std::string& text, shell::App& app,
                             AppState& state, const platform::Desktop& desktop,
                             Inserter& inserter) {
    Clock& clock = inserter.clock();
    log::info(
        "=== insert_and_hide command called with id: {} | text_len: {} | text_snippet: {} ===", id,
        text.size(), first_chars(text, kSnippetChars));

    // A second pick (a Return pressed twice) would paste the prompt twice.
    const PickUnderWay pick(*state.pick_under_way);
    if (!pick.taken() || inserter.pasting()) {
        log::info("Another insertion is under way; this pick is ignored");
        return std::unexpected(std::string(kPickUnderWayText));
    }

    const auto t0 = clock.now();
    if (app.has_window(config::kPaletteWindow)) {
        if (auto hidden = app.hide(config::kPaletteWindow); !hidden) {
            return refuse(desktop, fmt::format("Failed to hide palette: {}", hidden.error()));
        }
        log::info("Palette hidden successfully");
        log::info("Timing: hide took {} ms", whole_ms(t0, clock.now()));
    }

    const auto t1 = clock.now();
    const auto target = recorded_target(state);
    if (!target) {
        log::info("No target window recorded; pasting into whatever has focus");
    } else {
        // A closed target: the text would land in whatever window came forward instead.
        if (!desktop.focus.window_exists(*target)) {
            return refuse(desktop, failed_to_insert(InsertError::target_window()));
        }
        // A window that cannot come back (hidden, on another desktop): the text would go to
        // whichever window has the focus instead, one the user did not pick.
        if (!give_focus_back(desktop.focus, clock, *target)) {
            return refuse(desktop, std::string(kFocusNotBackText));
        }
    }
    log::info("Timing: focus restore took {} ms", whole_ms(t1, clock.now()));

    const auto t2 = clock.now();
    const auto into = target ? target : desktop.focus.foreground_window();
    const auto inserted =
        inserter.insert(options_for(desktop.focus, into, *state.insert_options), text);
    if (!inserted) return refuse(desktop, failed_to_insert(inserted.error()));
    log::info("Timing: insert took {} ms", whole_ms(t2, clock.now()));
    log::info("Timing: inserter method = {}, inserter_inner_total_ms = {}",
              debug_name(inserted->method), inserted->elapsed_ms);
    if (inserted->confirmation_asked) {
        // The user's answer decides whether it arrives: no use is counted for it.
        log::info("Prompt handed over: {}", kConfirmationText);
        desktop.notifier.notify(kConfirmationSummary, kConfirmationText);
        return {};
    }

    const auto t3 = clock.now();
    if (auto counted = increment_usage_count(id, state); !counted) return counted;
    log::info("Timing: db update took {} ms", whole_ms(t3, clock.now()));
    log::info("Text inserted successfully");
    return {};
}

Result<void> insert_text(const std::string& text, AppState& state, const platform::Desktop& desktop,
                         Inserter& inserter) {
    log::info("=== insert_text command called | text_len: {} | text_snippet: {} ===", text.size(),
              first_chars(text, kSnippetChars));
    InsertOptions options = *state.insert_options;
    options.target_window = desktop.focus.foreground_window().value_or(0);
    const auto inserted = inserter.insert(options, text);
    if (!inserted) return std::unexpected(failed_to_insert(inserted.error()));
    log::info("Text inserted successfully");
    return {};
}

}  // namespace qv::commands

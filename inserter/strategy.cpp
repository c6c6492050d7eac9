#include "inserter/strategy.h"

#include "base/diag.h"
#include "base/utf8.h"
#include "inserter/clipboard.h"
#include "inserter/sendinput.h"
#include "inserter/uia.h"

namespace qv {
namespace {

constexpr std::string_view kTarget = "inserter::strategy";

std::expected<InsertOutcome, InsertError> run_method(const InserterContext& context,
                                                     InsertMethod method,
                                                     const InsertOptions& options,
                                                     std::string_view text) {
    if (method != InsertMethod::SendInput) return paste_via_clipboard(context, text, options);
    InsertOptions typing = options;
    typing.settle_delay_ms = 0;
    auto typed = type_via_sendinput(context, text, typing);
    if (typed) return *typed;
    // Pasting the whole text as well would duplicate what did arrive; a target that binds no
    // paste key would take the paste keys as typed keys.
    if (typed.error().sent > 0 || options.paste_keys.kind == PasteKeys::Kind::NoneBound) {
        return std::unexpected(std::move(typed.error().error));
    }
    diag::warn(kTarget, "SendInput failed, falling back to clipboard: {}",
               typed.error().error.display());
    return paste_via_clipboard(context, text, options);
}

}  // namespace

InsertMethod choose_method(InsertMethod asked, std::string_view text) {
    if (asked != InsertMethod::Auto) return asked;
    return text.empty() ? InsertMethod::SendInput : InsertMethod::Clipboard;
}

std::expected<InsertOutcome, InsertError> insert_with_strategy(const InserterContext& context,
                                                               const InsertOptions& options,
                                                               std::string_view text) {
    const auto start = context.clock.now();
    switch (is_password_field(context.guard)) {
        case PasswordCheck::kPassword:
            diag::warn(kTarget, "Password field detected, blocking insertion");
            return std::unexpected(InsertError::password_field());
        case PasswordCheck::kCannotTell:
            diag::warn(kTarget,
                       "Cannot tell whether the focused field is a password field, "
                       "blocking insertion");
            return std::unexpected(InsertError::password_field_unknown());
        case PasswordCheck::kNotPassword:
            break;
    }
    // A target that binds no paste key can only be typed into.
    const InsertMethod method = options.paste_keys.kind == PasteKeys::Kind::NoneBound
                                    ? InsertMethod::SendInput
                                    : choose_method(options.method, text);
    diag::debug(kTarget, "Using insertion method: {} for {} characters", debug_name(method),
                count_chars(text));

    auto outcome = run_method(context, method, options, text);
    const std::uint64_t elapsed = whole_ms(start, context.clock.now());
    if (!outcome) {
        diag::warn(kTarget, "Text insertion failed after {}ms: {}", elapsed,
                   outcome.error().display());
        return outcome;
    }
    if (outcome->confirmation_asked) {
        diag::info(kTarget,
                   "Text handed to the target in {}ms using {}; it asks for a confirmation",
                   elapsed, debug_name(outcome->method));
    } else {
        diag::info(kTarget, "Text inserted successfully in {}ms using {}", elapsed,
                   debug_name(outcome->method));
    }
    InsertOutcome done = *outcome;
    done.elapsed_ms = elapsed;
    return done;
}

}  // namespace qv

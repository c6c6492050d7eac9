#include "inserter/sendinput.h"

#include <fmt/format.h>

#include "base/diag.h"
#include "base/utf8.h"

namespace qv {
namespace {

constexpr std::string_view kTarget = "inserter::sendinput";

bool is_control(char32_t c) { return c <= 0x1f || (c >= 0x7f && c <= 0x9f); }

}  // namespace

std::vector<std::uint16_t> typing_units(std::string_view text) {
    const std::u32string chars = decode_utf8(text);
    std::vector<std::uint16_t> units;
    units.reserve(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (c == U'\r' && i + 1 < chars.size() && chars[i + 1] == U'\n') continue;  // CR LF: one
        if (c == U'\t') {
            units.push_back(0x09);
        } else if (c == U'\n' || c == U'\r') {
            units.push_back(0x0d);
        } else if (is_control(c)) {
            continue;
        } else if (c <= 0xffff) {
            units.push_back(static_cast<std::uint16_t>(c));
        } else {
            const char32_t v = c - 0x10000;
            units.push_back(static_cast<std::uint16_t>(0xd800 + (v >> 10)));
            units.push_back(static_cast<std::uint16_t>(0xdc00 + (v & 0x3ff)));
        }
    }
    return units;
}

std::expected<InsertOutcome, TypingFailure> type_via_sendinput(const InserterContext& context,
                                                               std::string_view text,
                                                               const InsertOptions& options) {
    const auto start = context.clock.now();
    const std::vector<std::uint16_t> units = typing_units(text);
    diag::debug(kTarget, "Sending {} UTF-16 code units via SendInput", units.size());

    std::vector<platform::KeyEvent> events;
    events.reserve(units.size() * 2);
    for (std::uint16_t unit : units) {
        events.push_back({platform::KeyEvent::Kind::kUnicode, unit, false});
        events.push_back({platform::KeyEvent::Kind::kUnicode, unit, true});
    }
    if (!events.empty()) {
        const std::size_t sent = context.keys.send(events);
        if (sent < events.size()) {
            diag::error(kTarget, "SendInput failed: sent {} out of {} inputs", sent, events.size());
            return std::unexpected(
                TypingFailure{InsertError::send_input(fmt::format(
                                  "Only {} out of {} inputs were sent", sent, events.size())),
                              sent});
        }
        if (options.settle_delay_ms > 0) {
            context.clock.sleep_for(std::chrono::milliseconds(options.settle_delay_ms));
        }
        diag::debug(kTarget, "SendInput completed successfully");
    }
    return InsertOutcome{whole_ms(start, context.clock.now()), InsertMethod::SendInput};
}

}  // namespace qv

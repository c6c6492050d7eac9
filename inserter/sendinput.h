#pragma once
// Typing a text as Unicode key events, without touching the clipboard.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "inserter/context.h"
#include "inserter/insert_error.h"

namespace qv {

// The UTF-16 units to type: CR LF becomes one line break, a line break (LF or CR) is typed as CR,
// a tab stays a tab, other control characters (U+0000-U+001F, U+007F-U+009F) are dropped.
std::vector<std::uint16_t> typing_units(std::string_view text);

// A short send: the error, and how many events did go out before the system refused.
struct TypingFailure {
    InsertError error;
    std::size_t sent = 0;
};

// Types the text in one send of a press and a release per unit, then sleeps the settle delay
// when it is above 0. Nothing to type: success at once, nothing sent, no sleep. A short send
// fails with "Only {sent} out of {given} inputs were sent". Takes no lock.
std::expected<InsertOutcome, TypingFailure> type_via_sendinput(const InserterContext& context,
                                                               std::string_view text,
                                                               const InsertOptions& options);

}  // namespace qv

#pragma once
// The inserter's entry: the password guard, the choice of method, and the one fallback from
// typing to pasting.
#include <expected>
#include <string_view>

#include "inserter/context.h"
#include "inserter/insert_error.h"

namespace qv {

// Auto types an empty text (which sends nothing) and pastes any other; the others stay.
InsertMethod choose_method(InsertMethod asked, std::string_view text);

// Refuses a focused password field before anything is typed or pasted; then types or pastes. A
// target whose paste keys are NoneBound is typed into whatever the method, and never pasted into.
// Otherwise typing that fails before any key went out falls back to pasting with the full
// options; a typing that broke off part-way returns its error (pasting the whole text as well
// would duplicate what did arrive). The outcome's time counts from the start, the guard included.
std::expected<InsertOutcome, InsertError> insert_with_strategy(const InserterContext& context,
                                                               const InsertOptions& options,
                                                               std::string_view text);

}  // namespace qv

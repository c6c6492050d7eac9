/*
 * Binds the platform references and the paste gate into one context that every insertion runs on.
 */
#include "inserter/inserter.h"

#include "inserter/strategy.h"

namespace qv {

Inserter::Inserter(InserterPlatform platform)
    : context_{platform.clipboard, platform.keys, platform.guard, platform.clock, gate_} {}

std::expected<InsertOutcome, InsertError> Inserter::insert(const InsertOptions& options,
                                                           std::string_view text) {
    return insert_with_strategy(context_, options, text);
}

void Inserter::wait_until_idle() {
    // Blocks until the current holder releases; freed again at once so later pastes can run.
    gate_.acquire();
    gate_.release();
}

}  // namespace qv

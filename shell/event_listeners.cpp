/*
 * Keeps listener ids in a map keyed by window and event, under one mutex that each method holds
 * while it runs.
 */
#include "shell/event_listeners.h"

#include <algorithm>

namespace qv::shell {
namespace {

std::pair<std::string, std::string> key(std::string_view label, std::string_view event) {
    return {std::string(label), std::string(event)};
}

}  // namespace

std::uint64_t EventListeners::listen(std::string_view label, std::string_view event) {
    std::lock_guard lock(mutex_);
    // One counter serves all keys and is never lowered: after ids 1 and 2, removing 2 still makes
    // the next one 3.
    ids_[key(label, event)].push_back(++last_id_);
    return last_id_;
}

void EventListeners::unlisten(std::string_view label, std::string_view event, std::uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = ids_.find(key(label, event));
    // The key stays with an empty list once its last id goes, which ids() reports just like a
    // missing key.
    if (it != ids_.end()) std::erase(it->second, id);
}

std::vector<std::uint64_t> EventListeners::ids(std::string_view label,
                                               std::string_view event) const {
    std::lock_guard lock(mutex_);
    auto it = ids_.find(key(label, event));
    return it == ids_.end() ? std::vector<std::uint64_t>{} : it->second;
}

void EventListeners::forget_window(std::string_view label) {
    std::lock_guard lock(mutex_);
    std::erase_if(ids_, [label](const auto& entry) { return entry.first.first == label; });
}

}  // namespace qv::shell

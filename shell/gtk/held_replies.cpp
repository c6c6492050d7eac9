/*
 * Keeps each text in a map under its random name, with its owner and the time it came. Both hold
 * and take sweep out expired entries before they touch the map.
 */
#include "shell/gtk/held_replies.h"

#include <fmt/format.h>

#include "shell/gtk/random_hex.h"

namespace qv::shell::gtk {

std::string held_reply_notice(std::string_view name) {
    // A name is hex digits only: nothing to escape.
    return fmt::format("{{\"ok\":true,\"held\":\"{}\"}}", name);
}

std::string HeldReplies::hold(const void* owner, std::string text, Clock::time_point now) {
    drop_expired(now);
    std::string name = random_hex(16);
    held_.insert_or_assign(name, Held{.owner = owner, .text = std::move(text), .since = now});
    return name;
}

std::optional<std::string> HeldReplies::take(const void* owner, std::string_view name,
                                             Clock::time_point now) {
    drop_expired(now);
    auto found = held_.find(name);
    if (found == held_.end() || found->second.owner != owner) return std::nullopt;
    // Moved out first, because the erase destroys the entry and its string.
    std::string text = std::move(found->second.text);
    held_.erase(found);
    return text;
}

void HeldReplies::forget(const void* owner) {
    std::erase_if(held_, [owner](const auto& entry) { return entry.second.owner == owner; });
}

bool HeldReplies::drop_expired(Clock::time_point now) {
    std::erase_if(
        held_, [now](const auto& entry) { return now - entry.second.since >= kHeldReplyLifetime; });
    return !held_.empty();
}

}  // namespace qv::shell::gtk

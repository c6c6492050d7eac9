/*
 * Keeps at most one reply per list, in arrays indexed by the KeptList value.
 */
#include "app/state/kept_replies.h"

#include <algorithm>
#include <utility>

#include "shell/reply_tag.h"

namespace qv {

void KeptReplies::set_readers(std::vector<std::string> labels) { readers_ = std::move(labels); }

const KeptReply* KeptReplies::find(KeptList list, const db::ChangeStamp& stamp) {
    auto& entry = entries_[static_cast<std::size_t>(list)];
    if (!entry) return nullptr;
    // The pointer leads into the entry, so it must not be used after a later keep or outdated find
    // for this list. A match can come with null text.
    if (entry->stamp == stamp) return &entry->reply;
    entry.reset();  // outdated: freed before the fresh reply is read
    return nullptr;
}

const KeptReply& KeptReplies::keep(KeptList list, const db::ChangeStamp& stamp, KeptReply reply) {
    // Needs the text, so it runs before the move below.
    reply.tag = shell::reply_tag(*reply.text);
    last_bytes_[static_cast<std::size_t>(list)] = reply.text->size();
    auto& entry = entries_[static_cast<std::size_t>(list)];
    entry = Entry{.stamp = stamp, .reply = std::move(reply), .handed_to = {}};
    return entry->reply;
}

void KeptReplies::handed(KeptList list, const std::string& label) {
    auto& entry = entries_[static_cast<std::size_t>(list)];
    // Without this test, all_of over no readers would be true and drop the text at the first
    // hand-over.
    if (!entry || readers_.empty()) return;
    entry->handed_to.insert(label);
    const bool all = std::ranges::all_of(
        readers_, [&](const std::string& reader) { return entry->handed_to.contains(reader); });
    if (all) entry->reply.text.reset();
}

}  // namespace qv

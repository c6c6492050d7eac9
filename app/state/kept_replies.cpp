#include "app/state/kept_replies.h"

#include <utility>

namespace qv {

const KeptReply* KeptReplies::find(KeptList list, const db::ChangeStamp& stamp) {
    auto& entry = entries_[static_cast<std::size_t>(list)];
    if (!entry) return nullptr;
    if (entry->stamp == stamp) return &entry->reply;
    entry.reset();  // outdated: freed before the fresh reply is read
    return nullptr;
}

void KeptReplies::keep(KeptList list, const db::ChangeStamp& stamp, KeptReply reply) {
    entries_[static_cast<std::size_t>(list)] = Entry{stamp, std::move(reply)};
}

}  // namespace qv

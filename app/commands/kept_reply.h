#pragma once
// Answering a list command from the reply AppState keeps while the library is unchanged.
#include <utility>

#include "app/commands/params.h"
#include "app/commands/result.h"
#include "app/db/database.h"
#include "app/state/app_state.h"
#include "app/state/kept_replies.h"

namespace qv::commands {

// The reply kept for `list` when nothing has been written since it was read; otherwise `read()`
// (a Result<KeptReply>), kept when it succeeds. A kept reply whose text was let go comes without
// its text when `caller` holds it, and is read again when it does not. Inside an open transaction
// nothing is kept or answered from what is kept: a rollback moves neither part of the change
// stamp back, so a reply read there could outlive rows that were never committed. Called with the
// db lock held on `db`.
template <typename Read>
Result<KeptReply> kept_or_read(AppState& state, db::Database& db, KeptList list,
                               const Caller& caller, Read&& read) {
    if (!state.kept_replies || db.in_transaction()) return read();
    auto stamp = db.change_stamp();
    if (!stamp) return read();  // the read itself reports the failure in its own words
    const KeptReply* kept = state.kept_replies->find(list, *stamp);
    if (!kept || (!kept->text && caller.held != kept->tag)) {
        Result<KeptReply> fresh = read();
        if (!fresh) return fresh;
        kept = &state.kept_replies->keep(list, *stamp, std::move(*fresh));
    }
    KeptReply reply = *kept;
    state.kept_replies->handed(list, caller.label);
    return reply;
}

// The reply to hand on for `reply`: shared with the kept one, moved out where nothing is kept, or
// none where the caller holds it (the text was let go).
inline JsonText reply_text(const AppState& state, KeptReply reply) {
    if (!reply.text) return JsonText{.text = {}, .shared = {}, .held_tag = std::move(reply.tag)};
    if (state.kept_replies) return JsonText{.text = {}, .shared = std::move(reply.text)};
    return JsonText{.text = std::move(*reply.text), .shared = {}};
}

// Reads `list` with `read()` and keeps it unless a reply is kept for the library's current
// state; nothing is handed back, so a kept reply is not copied. Keeps nothing inside an open
// transaction (as kept_or_read). Called with the db lock held.
template <typename Read>
void keep_unless_kept(AppState& state, db::Database& db, KeptList list, Read&& read) {
    if (!state.kept_replies || db.in_transaction()) return;
    auto stamp = db.change_stamp();
    if (!stamp || state.kept_replies->find(list, *stamp)) return;
    Result<KeptReply> fresh = read();
    if (fresh) (void)state.kept_replies->keep(list, *stamp, std::move(*fresh));
}

}  // namespace qv::commands

/*
 * Builds the state that the commands share and words the errors for its poisoned locks.
 */
#include "app/state/app_state.h"

#include <fmt/format.h>

namespace qv {

std::shared_ptr<AppState> make_app_state(db::Database database, InsertOptions insert_options,
                                         HotkeySpec hotkey_spec, KeepReplies keep_replies) {
    auto state = std::make_shared<AppState>();
    // Moved into the mutex, the connection can be reached only by taking the lock.
    state->db = std::make_shared<PoisonMutex<db::Database>>(std::move(database));
    // `list_refresher` stays null here as well: its job refers to the finished state, so
    // start_application sets it afterwards.
    if (keep_replies == KeepReplies::Yes) state->kept_replies = std::make_shared<KeptReplies>();
    state->insert_options = std::make_shared<const InsertOptions>(insert_options);
    state->hotkey_spec = std::make_shared<PoisonMutex<HotkeySpec>>(hotkey_spec);
    // The mutex exists from the start and the optional inside is empty, so "no target" is a
    // guarded value, not a null handle.
    state->target_window = std::make_shared<PoisonMutex<std::optional<shell::NativeWindow>>>();
    state->hotkey_thread = std::make_shared<PoisonMutex<std::optional<hotkey::HotkeyThread>>>();
    state->hotkey_stop = std::make_shared<std::atomic<bool>>(false);
    state->pick_under_way = std::make_shared<std::atomic<bool>>(false);
    return state;
}

std::string database_lock_error_text(const PoisonedLock& error) {
    return fmt::format("Database lock error: {}", error.text());
}

std::string lock_error_text(const PoisonedLock& error) {
    return fmt::format("Lock error: {}", error.text());
}

}  // namespace qv

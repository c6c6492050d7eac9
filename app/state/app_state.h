#pragma once
// The one shared state of the program: nine shared handles, created once at start-up, registered
// with the shell and kept until the process ends. The handles never change; only the guarded
// values inside do.
//
// Locking rules: each guarded field has its own poisoning mutex, and no operation holds two of
// them at once. A lock met poisoned (its holder failed inside) stays unusable: commands fail with
// database_lock_error_text (`db`) or lock_error_text (`hotkey_spec`, `hotkey_thread`), and a
// poisoned `target_window` counts as no target. `insert_options` is read-only, `hotkey_stop` and
// `pick_under_way` are lone atomic flags; none has a lock.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "app/db/database.h"
#include "app/records/records.h"
#include "app/state/kept_replies.h"
#include "app/state/list_refresher.h"
#include "base/poison_mutex.h"
#include "hotkey/hotkey_thread.h"
#include "inserter/insert_options.h"
#include "shell/shell.h"

namespace qv {

struct AppState {
    // The connection; database commands hold the lock from their first database step to their
    // end, so they run one at a time.
    std::shared_ptr<PoisonMutex<db::Database>> db;
    // The list replies kept while the library is unchanged, guarded by `db`'s lock; null where
    // nothing is kept (a one-shot caller would only pay for the copy).
    std::shared_ptr<KeptReplies> kept_replies;
    // Reads the prompt list into kept_replies when a hotkey press asks, beside the palette's
    // coming up; null where nobody set one up (start-up does).
    std::shared_ptr<ListRefresher> list_refresher;
    std::shared_ptr<const InsertOptions> insert_options;
    // The current hotkey: read by register_hotkey and get_current_hotkey, replaced by
    // register_hotkey_with_spec.
    std::shared_ptr<PoisonMutex<HotkeySpec>> hotkey_spec;
    // The window that receives the pasted text, when one was recorded.
    std::shared_ptr<PoisonMutex<std::optional<shell::NativeWindow>>> target_window;
    // The running hotkey thread. Take it out under the lock and join it only after the lock is
    // released.
    std::shared_ptr<PoisonMutex<std::optional<hotkey::HotkeyThread>>> hotkey_thread;
    // Asks the hotkey thread to stop; read before every look at its message queue.
    std::shared_ptr<std::atomic<bool>> hotkey_stop;
    // Set while insert_and_hide runs, so that a second pick is refused instead of queued.
    std::shared_ptr<std::atomic<bool>> pick_under_way;
};

enum class KeepReplies { Yes, No };

// From the initial values of start-up: no target window, no hotkey thread, both flags false.
std::shared_ptr<AppState> make_app_state(db::Database database, InsertOptions insert_options,
                                         HotkeySpec hotkey_spec,
                                         KeepReplies keep_replies = KeepReplies::Yes);

// "Database lock error: poisoned lock: another task failed inside"
std::string database_lock_error_text(const PoisonedLock& error);

// "Lock error: poisoned lock: another task failed inside"
std::string lock_error_text(const PoisonedLock& error);

}  // namespace qv

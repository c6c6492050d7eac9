/*
 * Checks the shared application state: the values it starts with, and what a failure under one of
 * its locks does to that lock and to the others. Each test builds its own state over an in-memory
 * database, so a lock poisoned in one test can't reach another.
 */
#include "app/state/app_state.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qv {
namespace {

std::shared_ptr<AppState> fresh_state() {
    auto database = db::Database::open(":memory:");
    EXPECT_TRUE(database.has_value());
    return make_app_state(std::move(*database), InsertOptions{}, HotkeySpec{false, true, true, 65});
}

TEST(AppState, StartsWithTheInitialValues) {
    const auto state = fresh_state();
    // lock() gives a result that may hold an error: the first star takes the guard out of it, the
    // second reaches the guarded value.
    EXPECT_EQ(**state->hotkey_spec->lock(), (HotkeySpec{false, true, true, 65}));
    EXPECT_FALSE(**state->target_window->lock());
    EXPECT_FALSE(**state->hotkey_thread->lock());
    EXPECT_FALSE(state->hotkey_stop->load());
    const InsertOptions& options = *state->insert_options;
    EXPECT_EQ(options.restore_delay_ms, 300u);
    EXPECT_EQ(options.settle_delay_ms, 15u);
    EXPECT_EQ(options.paste_keys.kind, PasteKeys::Kind::CtrlV);
    EXPECT_EQ(debug_name(options.method), "Auto");
}

// A command that fails inside while holding a lock leaves it poisoned for every later user, and
// the others stay usable.
TEST(AppState, AFailureInsideALockPoisonsOnlyThatLock) {
    const auto state = fresh_state();
    // The guard is still held when the exception leaves the block, so it is unwinding that
    // releases the lock and marks it poisoned.
    EXPECT_THROW(
        {
            auto db = state->db->lock();
            ASSERT_TRUE(db.has_value());
            throw std::runtime_error("failed inside");
        },
        std::runtime_error);
    const auto db = state->db->lock();
    ASSERT_FALSE(db.has_value());
    EXPECT_EQ(database_lock_error_text(db.error()),
              "Database lock error: poisoned lock: another task failed inside");
    EXPECT_TRUE(state->hotkey_spec->lock().has_value());

    // Poisoned directly this time, without a throw; the error text differs from the database's
    // only in its prefix.
    state->hotkey_thread->poison();
    const auto thread = state->hotkey_thread->lock();
    ASSERT_FALSE(thread.has_value());
    EXPECT_EQ(lock_error_text(thread.error()),
              "Lock error: poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace qv

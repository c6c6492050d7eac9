/*
 * Answers focus queries with the last value a test set and counts them, under one mutex, so tests
 * can script and check from another thread.
 */
#include "platform/fake/password_guard.h"

namespace qv::platform {

void FakePasswordGuard::set_focused(std::expected<FocusedControl, NoControl> control) {
    std::lock_guard lock(mutex_);
    control_ = std::move(control);
}

int FakePasswordGuard::queries() {
    std::lock_guard lock(mutex_);
    return queries_;
}

std::expected<FocusedControl, NoControl> FakePasswordGuard::focused_control() {
    std::lock_guard lock(mutex_);
    ++queries_;
    return control_;
}

}  // namespace qv::platform

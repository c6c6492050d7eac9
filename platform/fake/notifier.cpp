/*
 * Records each notification as one joined string under a mutex; shown returns a copy, in order of
 * arrival.
 */
#include "platform/fake/notifier.h"

namespace qv::platform {

void FakeNotifier::notify(std::string_view summary, std::string_view body) {
    std::lock_guard lock(mutex_);
    shown_.push_back(std::string(summary) + ": " + std::string(body));
}

std::vector<std::string> FakeNotifier::shown() {
    std::lock_guard lock(mutex_);
    return shown_;
}

}  // namespace qv::platform

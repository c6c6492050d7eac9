#include "inserter/paste_gate.h"

namespace qv {

void PasteGate::acquire() {
    std::unique_lock lock(mutex_);
    free_.wait(lock, [this] { return !busy_; });
    busy_ = true;
}

void PasteGate::release() {
    std::lock_guard lock(mutex_);
    busy_ = false;
    free_.notify_one();
}

bool PasteGate::taken() {
    std::lock_guard lock(mutex_);
    return busy_;
}

}  // namespace qv

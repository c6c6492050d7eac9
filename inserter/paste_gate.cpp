#include "inserter/paste_gate.h"

namespace qv {

void PasteGate::acquire() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    free_.wait(lock, [this] { return !busy_; });
    --waiting_;
    busy_ = true;
    watching_ = false;
}

void PasteGate::release() {
    std::lock_guard lock(mutex_);
    busy_ = false;
    watching_ = false;
    free_.notify_one();
}

bool PasteGate::taken() {
    std::lock_guard lock(mutex_);
    return busy_ && !watching_;
}

void PasteGate::watch() {
    std::lock_guard lock(mutex_);
    watching_ = true;
}

bool PasteGate::wanted() {
    std::lock_guard lock(mutex_);
    return waiting_ > 0;
}

}  // namespace qv

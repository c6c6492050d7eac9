#pragma once
// The one-paste-at-a-time gate: taken from the start of a paste until its clipboard restore has
// finished, so two pastes never use the clipboard at once and each saves what the previous
// restore left. A holder that only watches the clipboard after its restore (for a paste the
// target confirms later) gives way to the next paste. Its mutex is held only to test and set.
#include <condition_variable>
#include <mutex>

namespace qv {

class PasteGate {
  public:
    // Waits until no paste holds the gate, then takes it.
    void acquire();
    // Frees the gate and wakes one waiting paste. Touches nothing of the gate after the wake, so
    // a waiter may destroy it at once.
    void release();
    // Whether a paste or its restore holds the gate now; a holder that only watches does not
    // count.
    bool taken();
    // The holder only watches from now until it releases the gate.
    void watch();
    // Whether a paste waits for the gate now: a watching holder should release it.
    bool wanted();

  private:
    std::mutex mutex_;
    std::condition_variable free_;
    bool busy_ = false;
    bool watching_ = false;
    int waiting_ = 0;
};

}  // namespace qv

#pragma once
// The one-paste-at-a-time gate: taken from the start of a paste until its clipboard restore has
// finished, so two pastes never use the clipboard at once and each saves what the previous
// restore left. Its mutex is held only to test and set the flag.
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
    // Whether a paste holds the gate now.
    bool taken();

  private:
    std::mutex mutex_;
    std::condition_variable free_;
    bool busy_ = false;
};

}  // namespace qv

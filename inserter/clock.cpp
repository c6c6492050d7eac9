/*
 * Implements the clock seam with the steady clock and real thread sleeps, as one object shared by
 * the whole process.
 */
#include "inserter/clock.h"

#include <thread>

namespace qv {
namespace {

class SystemClock final : public Clock {
  public:
    time_point now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::milliseconds duration) override {
        std::this_thread::sleep_for(duration);
    }
};

}  // namespace

Clock& system_clock() {
    static SystemClock* clock = new SystemClock;  // never destroyed: restore threads outlive main
    return *clock;
}

std::uint64_t whole_ms(Clock::time_point start, Clock::time_point end) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();
    // An `end` before `start` gives 0 instead of wrapping to a huge unsigned count; 1.9 ms gives
    // 1.
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace qv

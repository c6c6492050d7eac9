#pragma once
// The monotonic clock and the sleeps of the inserter and the insertion commands, behind one seam
// so tests run them on virtual time.
#include <chrono>

namespace qv {

class Clock {
  public:
    using time_point = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;
    virtual time_point now() = 0;
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

// The steady clock and real sleeps; one for the whole process.
Clock& system_clock();

// Whole milliseconds (fractions cut off) from `start` to `end`.
std::uint64_t whole_ms(Clock::time_point start, Clock::time_point end);

}  // namespace qv

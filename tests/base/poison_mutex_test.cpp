/*
 * Tests a mutex that owns its value and refuses further locks once a holder has been ended by an
 * exception. Locking returns either a guard, through which the value is reached, or an error.
 */
#include "base/poison_mutex.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace qv {
namespace {

TEST(PoisonMutex, AHolderThatFailsInsidePoisonsItForGood) {
    PoisonMutex<int> m(1);
    try {
        auto guard = m.lock();
        ASSERT_TRUE(guard.has_value());
        **guard = 2;
        // Unwinding destroys the guard before the handler runs, and that is the moment the mutex
        // becomes poisoned.
        throw std::runtime_error("failed inside");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(m.is_poisoned());
    // Locks twice to show that reporting the poison does not clear it.
    for (int i = 0; i < 2; ++i) {
        const auto again = m.lock();
        ASSERT_FALSE(again.has_value());
        EXPECT_EQ(again.error().text(), "poisoned lock: another task failed inside");
    }
}

// Only a failure while the guard is held counts: a lock taken and released normally inside a
// destructor that runs during unwinding, or a failure caught before the guard is released, does
// not poison.
TEST(PoisonMutex, OnlyAFailureThatEndsTheHoldPoisons) {
    PoisonMutex<int> m(0);
    struct LocksOnUnwind {
        PoisonMutex<int>& m;
        ~LocksOnUnwind() {
            auto guard = m.lock();
            if (guard) ++**guard;
        }
    };
    try {
        // The destructor takes the lock while an exception is already in flight, so merely asking
        // whether one exists on release would poison wrongly.
        LocksOnUnwind locker{m};
        throw std::runtime_error("elsewhere");
    } catch (const std::runtime_error&) {
    }
    {
        auto guard = m.lock();
        ASSERT_TRUE(guard.has_value());
        try {
            throw std::runtime_error("handled inside");
        } catch (const std::runtime_error&) {
        }
    }
    EXPECT_FALSE(m.is_poisoned());
    // The value 1 proves that the destructor did get the lock during unwinding.
    EXPECT_EQ(**m.lock(), 1);
}

TEST(PoisonMutex, HoldersRunOneAfterTheOther) {
    PoisonMutex<std::vector<int>> m;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&m, t] {
            for (int i = 0; i < 200; ++i) {
                auto guard = m.lock();
                (*guard)->push_back(t);
                // Invites another thread in between the two pushes; equal neighbours in the result
                // show that none could enter.
                std::this_thread::yield();
                (*guard)->push_back(t);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    const auto guard = m.lock();
    const std::vector<int>& seen = **guard;
    ASSERT_EQ(seen.size(), 4u * 200u * 2u);
    for (std::size_t i = 0; i < seen.size(); i += 2) EXPECT_EQ(seen[i], seen[i + 1]) << i;
}

}  // namespace
}  // namespace qv

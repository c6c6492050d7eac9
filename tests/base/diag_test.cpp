/*
 * Checks that diagnostics cost no formatting unless a receiver wants them, using a value that
 * counts its own formatting.
 */
#include "base/diag.h"

#include <gtest/gtest.h>

#include <atomic>

namespace qv {
namespace {

// A value that counts how often it is formatted.
struct Counted {
    // A pointer, so that copies of the value share one counter and the const format method can
    // still raise it.
    std::atomic<int>* calls;
};

}  // namespace
}  // namespace qv

// A specialization of a fmt template can't be declared inside qv, which is why the namespace is
// closed and reopened around it.
template <>
struct fmt::formatter<qv::Counted> : fmt::formatter<std::string_view> {
    auto format(const qv::Counted& value, fmt::format_context& ctx) const {
        ++*value.calls;
        return fmt::formatter<std::string_view>::format("counted", ctx);
    }
};

namespace qv {
namespace {

TEST(Diag, NothingIsFormattedWithoutAReceiver) {
    std::atomic<int> calls = 0;
    diag::error("backup", "{}", Counted{&calls});
    diag::trace("backup", "{}", Counted{&calls});
    EXPECT_EQ(calls, 0);
}

TEST(Diag, OnlyLevelsTheReceiverWantsAreFormattedAndDelivered) {
    std::atomic<int> calls = 0;
    {
        diag::CapturingReceiver receiver(diag::Level::Info);
        diag::debug("hotkey::windows", "{}", Counted{&calls});
        EXPECT_EQ(calls, 0);
        diag::warn("hotkey::windows", "value {}", Counted{&calls});
        diag::info("inserter::clipboard", "{} ok", 3);
        EXPECT_EQ(calls, 1);
        const auto events = receiver.events();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].level, diag::Level::Warn);
        EXPECT_EQ(events[0].target, "hotkey::windows");
        EXPECT_EQ(events[0].message, "value counted");
        EXPECT_TRUE(receiver.contains(diag::Level::Info, "inserter::clipboard", "3 ok"));
    }
    // The receiver went out of scope with the block, so even an error is no longer formatted and
    // the count stays 1.
    diag::error("backup", "{}", Counted{&calls});
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace qv

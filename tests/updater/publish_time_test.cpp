/*
 * Checks the publish time parser with one table of accepted texts, compared field by field, and
 * one list of texts it must refuse.
 */
#include "updater/publish_time.h"

#include <gtest/gtest.h>

namespace qv::updater {
namespace {

TEST(PublishTime, KeepsTheFieldsAndTheOffsetAsWritten) {
    struct Case {
        const char* text;
        PublishTime time;
    };
    // Offsets become signed seconds: -05:30 is -(5 * 3600 + 30 * 60) = -19800. Fractions become
    // nanoseconds, with digits past the ninth cut off, not rounded: .0000000019 gives 1.
    const Case cases[] = {
        {"2025-01-02T03:04:05Z", {2025, 1, 2, 3, 4, 5, 0, 0}},
        {"2025-06-30T23:59:58.250+02:00", {2025, 6, 30, 23, 59, 58, 250'000'000, 7200}},
        {"2024-02-29 00:00:00.123456789-05:30", {2024, 2, 29, 0, 0, 0, 123'456'789, -19800}},
        {"1999-12-31t23:59:59.0000000019z", {1999, 12, 31, 23, 59, 59, 1, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_publish_time(c.text), c.time) << c.text;
    }
}

TEST(PublishTime, RefusesWhatIsNotAnRfc3339DateTime) {
    // 2025 is no leap year, so its 29 February fails while 2024's passes above; a leap second
    // (:60) is refused too.
    for (const char* bad :
         {"", "2025-01-02", "2025-01-02T03:04Z", "2025-01-02T03:04:05", "2025-13-01T00:00:00Z",
          "2025-02-29T00:00:00Z", "2025-01-02T24:00:00Z", "2025-01-02T03:04:05.Z",
          "2025-01-02T03:04:05+0200", "2025-01-02T03:04:05+24:00", "2025-01-02T03:04:05Z ",
          "25-01-02T03:04:05Z", "2016-12-31T23:59:60Z"}) {
        EXPECT_FALSE(parse_publish_time(bad)) << '"' << bad << '"';
    }
}

}  // namespace
}  // namespace qv::updater

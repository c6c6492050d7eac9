#pragma once
// The publication time of a release as the manifest gives it: an RFC 3339 date-time whose civil
// fields and offset are kept as written (no conversion to UTC).
#include <cstdint>
#include <optional>
#include <string_view>

namespace qv::updater {

struct PublishTime {
    std::int64_t year = 0;
    unsigned month = 1, day = 1, hour = 0, minute = 0, second = 0;
    std::uint32_t nanos = 0;          // fraction digits past the ninth are dropped
    std::int32_t offset_seconds = 0;  // east of UTC; "Z" is 0
    bool operator==(const PublishTime&) const = default;
};

// Empty unless `text` is a whole RFC 3339 date-time ("T", "t" or a blank between date and time,
// an optional fraction, then "Z", "z" or a signed hh:mm offset).
std::optional<PublishTime> parse_publish_time(std::string_view text);

}  // namespace qv::updater

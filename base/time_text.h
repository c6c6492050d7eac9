#pragma once
// UTC instants and date-times with an offset, and their text forms: the stored form (numeric
// offset "+00:00", in every time column of the database) and the JSON form (the letter "Z"), which
// both write the fraction of the second with no digits when it is zero, else 3, 6 or 9 digits,
// whichever is the shortest exact; the trimmed JSON form of the snapshots' metadata; and the
// display form of a date-time with its offset. Every reader takes RFC 3339.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

struct UtcTime {
    std::int64_t seconds = 0;  // since 1970-01-01T00:00:00Z
    std::uint32_t nanos = 0;   // 0 to 999,999,999
    auto operator<=>(const UtcTime&) const = default;
};

// The system's wall clock, truncated to 100-nanosecond steps.
UtcTime now_utc();

// A date-time as it was written: its civil fields and its offset, not turned into UTC.
struct TimeFields {
    std::int64_t year = 0;
    unsigned month = 1, day = 1, hour = 0, minute = 0;
    unsigned second = 0;              // 60 for a leap second
    std::uint32_t nanos = 0;          // fraction digits past the ninth are dropped
    std::int32_t offset_seconds = 0;  // east of UTC; "Z" is 0
    bool operator==(const TimeFields&) const = default;
};

std::string to_stored_time_text(UtcTime time);
std::string to_json_time_text(UtcTime time);
// RFC 3339 in UTC: seconds, then "." and 1 to 9 fraction digits (trailing zeros removed) only when
// the sub-second part is not zero, then "Z".
std::string to_trimmed_json_time_text(UtcTime time);
// "2025-06-30 23:59:58.25 +02:00:00": the hour without a leading zero, the fraction with its
// trailing zeros removed but at least one digit, the offset with its seconds. A year outside 0
// to 9999 carries its sign and five digits.
std::string to_offset_display_text(const TimeFields& time);

// An RFC 3339 date-time: date, 'T' (or 't' or a blank), time with an optional fraction, and 'Z'
// (or 'z') or a signed hh:mm offset below 24 hours. Nothing may follow. The fields are returned
// as written.
std::optional<TimeFields> parse_rfc3339_fields(std::string_view text);
// The same, as the instant in UTC.
std::optional<UtcTime> parse_rfc3339(std::string_view text);

// True when `text` is exactly what to_stored_time_text writes for the instant it names, so that
// its JSON form is the same text with "Z" in place of "+00:00".
bool is_canonical_stored_time_text(std::string_view text);

// Civil fields of a UTC instant, for file-name stamps.
struct UtcFields {
    std::int64_t year;
    unsigned month, day, hour, minute, second;
};
UtcFields utc_fields(UtcTime time);

}  // namespace qv

#pragma once
// UTC instants and their two text forms: the stored form (numeric offset "+00:00", in every time
// column of the database) and the JSON form (the letter "Z"). Both write the fraction of the
// second with no digits when it is zero, else 3, 6 or 9 digits, whichever is the shortest exact.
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

std::string to_stored_time_text(UtcTime time);
std::string to_json_time_text(UtcTime time);

// An RFC 3339 date-time: date, 'T' (or 't' or a blank), time with an optional fraction, and 'Z'
// or a signed hh:mm offset below 24 hours. The instant is returned in UTC. Nothing may follow.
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

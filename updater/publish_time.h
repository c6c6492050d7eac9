#pragma once
// The publication time of a release as the manifest gives it: an RFC 3339 date-time whose civil
// fields and offset are kept as written (no conversion to UTC).
#include <optional>
#include <string_view>

#include "base/time_text.h"

namespace qv::updater {

using PublishTime = TimeFields;

// Empty unless `text` is a whole RFC 3339 date-time ("T", "t" or a blank between date and time,
// an optional fraction, then "Z", "z" or a signed hh:mm offset). A leap second is refused: the
// manifest's date is shown to the user, not counted with.
inline std::optional<PublishTime> parse_publish_time(std::string_view text) {
    auto time = parse_rfc3339_fields(text);
    if (time && time->second > 59) return std::nullopt;
    return time;
}

}  // namespace qv::updater

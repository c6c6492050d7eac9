#pragma once
// Readers of the dispatcher's scalar parameter kinds. Each takes the value found under the
// parameter's key (absence and byte bodies are the dispatcher's to report) and gives the value or
// the cause that goes after "invalid args `{key}` for command `{name}`: ".
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "base/json.h"

namespace qv {

// Text kind: any JSON string, the empty one included, unchanged. Anything else:
// "invalid type: null, expected a string", "invalid type: integer `7`, expected a string".
std::expected<std::string, std::string> read_text_arg(const Json& value);

// Optional count kind: null gives none, an integer from 0 to 2^64 - 1 its value. A negative
// integer: "invalid value: integer `-1`, expected u64"; anything else, a number with a fraction or
// an exponent included: "invalid type: floating point `10.0`, expected u64".
std::expected<std::optional<std::uint64_t>, std::string> read_optional_count_arg(const Json& value);

// Version id kind: an integer from -2^63 to 2^63 - 1. Above that:
// "invalid value: integer `9223372036854775808`, expected i64"; anything else, null included:
// "invalid type: string \"3\", expected i64".
std::expected<std::int64_t, std::string> read_version_id_arg(const Json& value);

}  // namespace qv

#pragma once
// Words for a JSON value that a reader met where it expected something else, as they appear in
// reader errors: "null", "boolean `true`", "integer `5`", "floating point `1.5`", "string \"x\"",
// "sequence", "map".
#include <string>
#include <string_view>

#include "base/json.h"

namespace qv {

std::string describe_found(const Json& value);

// "invalid type: {found}, expected {expected}"
std::string invalid_type(const Json& value, std::string_view expected);

// A double as a reader prints it: the shortest digits that read back to the same value, in plain
// decimal (no exponent); a whole number keeps ".0".
std::string float_text(double value);

}  // namespace qv

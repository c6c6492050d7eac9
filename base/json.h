#pragma once
// JSON values keep their members in insertion order, so a record's fields are written in the order
// they were set.
#include <nlohmann/json.hpp>
#include <string>

namespace qv {

using Json = nlohmann::ordered_json;

// No blanks or line breaks; non-ASCII written as UTF-8; control characters as \b \t \n \f \r or
// \u00xx. Invalid UTF-8 in a text is replaced by U+FFFD rather than failing.
std::string to_compact_json(const Json& value);

// Two blanks per level, "key": value, [] for an empty list, no final line break.
std::string to_indented_json(const Json& value);

}  // namespace qv

#pragma once
// The rules by which one JSON value is read as one field of a record or one command parameter.
// Each gives the value or the reader's cause, worded as the pages see it after "invalid args":
// "invalid type: null, expected a string", "invalid value: integer `-1`, expected u16", ...
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace qv::field {

// A string, the empty one included, unchanged; anything else (null too): "expected a string".
std::expected<std::string, std::string> read_string(const Json& value);

// A string, or null for none.
std::expected<std::optional<std::string>, std::string> read_optional_string(const Json& value);

// An array of strings: a non-array gives "expected a sequence", an element that is not a string
// "expected a string".
std::expected<std::vector<std::string>, std::string> read_string_list(const Json& value);

// An array of strings, or null for none.
std::expected<std::optional<std::vector<std::string>>, std::string> read_optional_string_list(
    const Json& value);

// true or false; anything else (null too): "expected a boolean".
std::expected<bool, std::string> read_bool(const Json& value);

// true, false, or null for none.
std::expected<std::optional<bool>, std::string> read_optional_bool(const Json& value);

// An integer written without fraction or exponent, from 0 to 65535.
std::expected<std::uint16_t, std::string> read_u16(const Json& value);

// An integer written without fraction or exponent, from 0 to 2^64 - 1.
std::expected<std::uint64_t, std::string> read_u64(const Json& value);

// An integer written without fraction or exponent, from -2^63 to 2^63 - 1.
std::expected<std::int64_t, std::string> read_i64(const Json& value);

}  // namespace qv::field

/*
 * Tests the JSON type of a value before converting it, so a mismatch comes back as a cause instead
 * of reaching the conversion. The integer readers share one template that also checks the range.
 * The optional readers answer null themselves and leave the rest to the plain reader, whose cause
 * passes through unchanged.
 */
#include "app/records/field_readers.h"

#include <fmt/format.h>

#include <limits>

#include "base/json_found.h"

namespace qv::field {
namespace {

// An integer that lies outside the wanted type: the number as read, with its sign.
std::string invalid_value(const Json& value, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", describe_found(value), expected);
}

// Integers of a JSON text arrive as unsigned when they have no minus sign, else as signed; a
// number with a fraction or an exponent is a float and never an integer.
template <typename Int>
std::expected<Int, std::string> read_integer(const Json& value, std::string_view type_name) {
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        // The limit is widened to unsigned, so nothing wraps before the comparison: for i64,
        // 9223372036854775807 passes and 9223372036854775808 is refused. For u64 the test is never
        // true.
        if (n > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
            return std::unexpected(invalid_value(value, type_name));
        }
        return static_cast<Int>(n);
    }
    // Only signed values get this far. is_number_integer is true for unsigned ones too, so with
    // this test first 18446744073709551615 would be fetched as -1.
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        if constexpr (std::numeric_limits<Int>::is_signed) {
            if (n < static_cast<std::int64_t>(std::numeric_limits<Int>::min()) ||
                n > static_cast<std::int64_t>(std::numeric_limits<Int>::max())) {
                return std::unexpected(invalid_value(value, type_name));
            }
        } else {
            // The sign is tested before the cast, since -1 cast to unsigned is 2^64 - 1 and would
            // pass as a u64.
            if (n < 0 || static_cast<std::uint64_t>(n) > std::numeric_limits<Int>::max()) {
                return std::unexpected(invalid_value(value, type_name));
            }
        }
        return static_cast<Int>(n);
    }
    return std::unexpected(invalid_type(value, type_name));
}

}  // namespace

std::expected<std::string, std::string> read_string(const Json& value) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
    return value.get<std::string>();
}

std::expected<std::optional<std::string>, std::string> read_optional_string(const Json& value) {
    if (value.is_null()) return std::optional<std::string>();
    return read_string(value);
}

std::expected<std::vector<std::string>, std::string> read_string_list(const Json& value) {
    if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<std::string> out;
    out.reserve(value.size());
    for (const Json& element : value) {
        auto text = read_string(element);
        // The first element that is not a string ends the reading; its cause does not tell the
        // position, and the texts gathered so far are dropped.
        if (!text) return std::unexpected(std::move(text.error()));
        out.push_back(std::move(*text));
    }
    return out;
}

std::expected<std::optional<std::vector<std::string>>, std::string> read_optional_string_list(
    const Json& value) {
    if (value.is_null()) return std::optional<std::vector<std::string>>();
    return read_string_list(value);
}

std::expected<bool, std::string> read_bool(const Json& value) {
    if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
    return value.get<bool>();
}

std::expected<std::optional<bool>, std::string> read_optional_bool(const Json& value) {
    if (value.is_null()) return std::optional<bool>();
    auto flag = read_bool(value);
    // Unwrapped by hand because an expected converts to bool by whether it holds a value: an
    // optional built from `flag` itself would turn a held false into true.
    if (!flag) return std::unexpected(std::move(flag.error()));
    return std::optional<bool>(*flag);
}

std::expected<std::uint16_t, std::string> read_u16(const Json& value) {
    return read_integer<std::uint16_t>(value, "u16");
}

std::expected<std::uint64_t, std::string> read_u64(const Json& value) {
    return read_integer<std::uint64_t>(value, "u64");
}

std::expected<std::int64_t, std::string> read_i64(const Json& value) {
    return read_integer<std::int64_t>(value, "i64");
}

}  // namespace qv::field

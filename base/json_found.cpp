/*
 * Puts a JSON value into the words a reader's error uses for it. The value's type picks the
 * wording; strings are quoted in debug form, and doubles are formatted to their shortest digits
 * and then rewritten without an exponent. The type mismatch message wraps that description.
 */
#include "base/json_found.h"

#include <fmt/format.h>

#include <cmath>
#include <string>

#include "base/debug_text.h"

namespace qv {

namespace {

// "1.5e-07" -> "0.00000015", "1e+20" -> "100000000000000000000": the shortest digits written out
// in plain decimal, never with an exponent.
std::string without_exponent(const std::string& text) {
    const std::size_t e = text.find('e');
    if (e == std::string::npos) return text;
    std::string mantissa = text.substr(0, e);
    const int exponent = std::stoi(text.substr(e + 1));
    std::string sign;
    // The sign comes off first so that only digits are counted when the decimal point is placed,
    // and goes back on in front of the result.
    if (!mantissa.empty() && mantissa[0] == '-') {
        sign = "-";
        mantissa.erase(0, 1);
    }
    const std::size_t dot = mantissa.find('.');
    const int int_digits = static_cast<int>(dot == std::string::npos ? mantissa.size() : dot);
    if (dot != std::string::npos) mantissa.erase(dot, 1);
    // For "1.5e-07" the digits are "15" and the point is 1 - 7 = -6, so six zeros go between "0."
    // and the digits. For "1e+20" it is 21 with one digit, so 20 zeros follow.
    const int point = int_digits + exponent;  // digits before the decimal point
    const int size = static_cast<int>(mantissa.size());
    if (point <= 0)
        return sign + "0." + std::string(static_cast<std::size_t>(-point), '0') + mantissa;
    if (point >= size)
        return sign + mantissa + std::string(static_cast<std::size_t>(point - size), '0');
    return sign + mantissa.substr(0, static_cast<std::size_t>(point)) + "." +
           mantissa.substr(static_cast<std::size_t>(point));
}

}  // namespace

std::string float_text(double value) {
    // NaN and the infinities return early because they have no decimal point and would otherwise
    // get ".0" appended.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    std::string text = without_exponent(fmt::format("{}", value));
    // Whole numbers arrive as bare digits, also after an exponent is written out; the suffix keeps
    // them distinct from integers.
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string describe_found(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Json::value_t::number_integer:
            return fmt::format("integer `{}`", value.get<std::int64_t>());
        // The parser stores non-negative integers as unsigned; read as signed, one above
        // 9223372036854775807 would come out negative.
        case Json::value_t::number_unsigned:
            return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case Json::value_t::number_float:
            return fmt::format("floating point `{}`", float_text(value.get<double>()));
        case Json::value_t::string:
            return "string " + debug_quote(value.get_ref<const std::string&>());
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        case Json::value_t::binary:
            return "byte array";
        case Json::value_t::discarded:
            break;
    }
    return "unit value";
}

std::string invalid_type(const Json& value, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe_found(value), expected);
}

}  // namespace qv

/*
 * Checks the readers that turn one JSON argument into a text, an optional count or a version id.
 * Each table row gives the JSON text, the expected value and, where the value is nullopt, the
 * exact error message. check_table runs the reader over the rows, so a new case is one more row.
 */
#include "app/records/arg_readers.h"

#include <gtest/gtest.h>

#include "reader_table.h"

namespace qv {
namespace {

using testing::check_table;

// Blanks and line breaks inside the string are kept, and an empty string is a valid text.
TEST(ArgReaders, Text) {
    check_table<std::string>(
        read_text_arg, {
                           {R"("")", ""},
                           {R"("  a\n")", "  a\n"},
                           {"null", std::nullopt, "invalid type: null, expected a string"},
                           {"7", std::nullopt, "invalid type: integer `7`, expected a string"},
                           {"[\"a\"]", std::nullopt, "invalid type: sequence, expected a string"},
                       });
}

TEST(ArgReaders, OptionalCount) {
    using T = std::optional<std::uint64_t>;
    // T{} is a successful read of null, while a bare nullopt marks a refusal. A number written
    // with a point or exponent is refused even when whole, so 2e1 fails as 20.0.
    // 18446744073709551616 is one past the u64 maximum and is parsed as a floating point number,
    // hence the rounded digits in its message.
    check_table<T>(read_optional_count_arg,
                   {
                       {"null", T{}},
                       {"0", T{0}},
                       {"18446744073709551615", T{18446744073709551615u}},
                       {"-1", std::nullopt, "invalid value: integer `-1`, expected u64"},
                       {"10.0", std::nullopt, "invalid type: floating point `10.0`, expected u64"},
                       {"2e1", std::nullopt, "invalid type: floating point `20.0`, expected u64"},
                       {"18446744073709551616", std::nullopt,
                        "invalid type: floating point `18446744073709552000.0`, expected u64"},
                       {R"("5")", std::nullopt, "invalid type: string \"5\", expected u64"},
                       {"true", std::nullopt, "invalid type: boolean `true`, expected u64"},
                   });
}

TEST(ArgReaders, VersionId) {
    // Both ends of the signed 64-bit range are accepted. One past the upper end is still an
    // integer, so it is an invalid value, while 1.5 is an invalid type. Null is refused here,
    // unlike for the optional count.
    check_table<std::int64_t>(
        read_version_id_arg,
        {
            {"-5", -5},
            {"9223372036854775807", INT64_MAX},
            {"-9223372036854775808", INT64_MIN},
            {"9223372036854775808", std::nullopt,
             "invalid value: integer `9223372036854775808`, expected i64"},
            {"1.5", std::nullopt, "invalid type: floating point `1.5`, expected i64"},
            {R"("3")", std::nullopt, "invalid type: string \"3\", expected i64"},
            {"null", std::nullopt, "invalid type: null, expected i64"},
            {"{}", std::nullopt, "invalid type: map, expected i64"},
        });
}

}  // namespace
}  // namespace qv

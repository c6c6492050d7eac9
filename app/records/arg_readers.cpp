/*
 * Hands each scalar parameter to the matching field reader and returns its value or cause as it
 * stands, settling only a null count itself.
 */
#include "app/records/arg_readers.h"

#include "app/records/field_readers.h"

namespace qv {

std::expected<std::string, std::string> read_text_arg(const Json& value) {
    return field::read_string(value);
}

std::expected<std::optional<std::uint64_t>, std::string> read_optional_count_arg(
    const Json& value) {
    if (value.is_null()) return std::optional<std::uint64_t>();
    return field::read_u64(value);
}

std::expected<std::int64_t, std::string> read_version_id_arg(const Json& value) {
    return field::read_i64(value);
}

}  // namespace qv

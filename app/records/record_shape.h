#pragma once
// How the request records and the hotkey are read from JSON, field by field: one table per record
// that both the value reader (command arguments) and the text reader (the stored hotkey) walk.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/records/records.h"
#include "base/json.h"

namespace qv::records_detail {

struct FieldRule {
    std::string_view name;
    bool required_as_member;  // object form: reported as missing when no member names it
    bool may_end_array;       // positional form: an array that ends here leaves it not given
    // Reads the value into the record being filled; gives the cause on failure.
    std::function<std::optional<std::string>(const Json&)> read;
};

struct RecordShape {
    std::string_view type_name;  // as in "struct HotkeySpec"
    std::vector<FieldRule> fields;
};

// The shapes fill `out` as their rules run; `out` must outlive the shape.
RecordShape create_request_shape(CreatePromptRequest& out);
RecordShape update_request_shape(UpdatePromptRequest& out);
RecordShape hotkey_shape(HotkeySpec& out);

// Reads an object, a positional array or refuses anything else; the cause, or none on success.
std::optional<std::string> read_record(const Json& value, const RecordShape& shape);

// The index of the field named exactly `name`, if any.
std::optional<std::size_t> field_index(const RecordShape& shape, std::string_view name);

// After an object's members: the first required field, in field order, that none named.
std::optional<std::string> check_missing(const RecordShape& shape, const std::vector<bool>& seen);

// After a positional array of `length` elements (the first fields already read).
std::optional<std::string> check_array_length(const RecordShape& shape, std::size_t length);

std::string not_a_record_text(const Json& value, const RecordShape& shape);

}  // namespace qv::records_detail

/*
 * Describes each record as a table of field rules and walks JSON values against it. A shape
 * function binds its rules to the record to fill; read_record then matches object members by name
 * or array elements by position, runs the rule for each, and last checks for missing fields or a
 * wrong length. The name, missing-field and length checks stand apart from that walk because the
 * stored hotkey reader applies them token by token.
 */
#include "app/records/record_shape.h"

#include <fmt/format.h>

#include <algorithm>

#include "app/records/field_readers.h"
#include "base/json_found.h"

namespace qv::records_detail {
namespace {

// Wraps a field reader that yields a value into a rule step that stores it.
template <typename Reader, typename Store>
std::function<std::optional<std::string>(const Json&)> step(Reader reader, Store store) {
    // The reader and the store are copied into the function, but the store itself holds a
    // reference to the record. The result is the cause, so an empty optional means success.
    return [reader, store](const Json& value) -> std::optional<std::string> {
        auto result = reader(value);
        if (!result) return std::move(result.error());
        store(std::move(*result));
        return std::nullopt;
    };
}

}  // namespace

RecordShape create_request_shape(CreatePromptRequest& out) {
    // The two flags of a rule are required_as_member and may_end_array. An object may leave out
    // the category, but an array may not: it needs all four elements, with null standing for no
    // category.
    return {"CreatePromptRequest",
            {
                {"title", true, false,
                 step(field::read_string, [&out](std::string v) { out.title = std::move(v); })},
                {"content", true, false,
                 step(field::read_string, [&out](std::string v) { out.content = std::move(v); })},
                {"category", false, false,
                 step(field::read_optional_string,
                      [&out](std::optional<std::string> v) { out.category = std::move(v); })},
                {"tags", true, false,
                 step(field::read_string_list,
                      [&out](std::vector<std::string> v) { out.tags = std::move(v); })},
            }};
}

RecordShape update_request_shape(UpdatePromptRequest& out) {
    // The category keeps null apart from absence: null clears, a text (even a blank one) sets.
    auto read_category = [&out](const Json& value) -> std::optional<std::string> {
        auto text = field::read_optional_string(value);
        if (!text) return std::move(text.error());
        // `*text` is the inner optional and tells null from a string; `**text` is the string
        // itself. So "" gives Set with an empty text, and null gives Cleared.
        out.category = *text ? CategoryChange{CategoryChange::Kind::Set, std::move(**text)}
                             : CategoryChange{CategoryChange::Kind::Cleared, {}};
        return std::nullopt;
    };
    return {
        "UpdatePromptRequest",
        {
            {"title", false, false,
             step(field::read_optional_string,
                  [&out](std::optional<std::string> v) { out.title = std::move(v); })},
            {"content", false, false,
             step(field::read_optional_string,
                  [&out](std::optional<std::string> v) { out.content = std::move(v); })},
            {"category", false, true, read_category},
            {"tags", false, false,
             step(field::read_optional_string_list,
                  [&out](std::optional<std::vector<std::string>> v) { out.tags = std::move(v); })},
            {"favorite", false, false,
             step(field::read_optional_bool, [&out](std::optional<bool> v) { out.favorite = v; })},
        }};
}

RecordShape hotkey_shape(HotkeySpec& out) {
    // The order of the rules is also the order of the positional form: [true,true,false,32] sets
    // ctrl and shift, clears alt and stores 32 in vk. Swapping two rules would change what such an
    // array means.
    return {"HotkeySpec",
            {
                {"ctrl", true, false, step(field::read_bool, [&out](bool v) { out.ctrl = v; })},
                {"shift", true, false, step(field::read_bool, [&out](bool v) { out.shift = v; })},
                {"alt", true, false, step(field::read_bool, [&out](bool v) { out.alt = v; })},
                {"vk", true, false, step(field::read_u16, [&out](std::uint16_t v) { out.vk = v; })},
            }};
}

std::optional<std::size_t> field_index(const RecordShape& shape, std::string_view name) {
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        if (shape.fields[i].name == name) return i;
    }
    return std::nullopt;
}

std::optional<std::string> check_missing(const RecordShape& shape, const std::vector<bool>& seen) {
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        if (shape.fields[i].required_as_member && !seen[i]) {
            return fmt::format("missing field `{}`", shape.fields[i].name);
        }
    }
    return std::nullopt;
}

std::optional<std::string> check_array_length(const RecordShape& shape, std::size_t length) {
    // Reports the index of the first field that may not be left out, which can be greater than
    // `length`. An update array of 2 elements passes over the category at index 2 and stops at the
    // tags, giving "invalid length 3, expected struct UpdatePromptRequest with 5 elements".
    for (std::size_t i = length; i < shape.fields.size(); ++i) {
        if (!shape.fields[i].may_end_array) {
            return fmt::format("invalid length {}, expected struct {} with {} elements", i,
                               shape.type_name, shape.fields.size());
        }
    }
    if (length > shape.fields.size()) {
        return fmt::format("invalid length {}, expected fewer elements in array", length);
    }
    return std::nullopt;
}

std::string not_a_record_text(const Json& value, const RecordShape& shape) {
    return invalid_type(value, fmt::format("struct {}", shape.type_name));
}

std::optional<std::string> read_record(const Json& value, const RecordShape& shape) {
    if (value.is_object()) {
        std::vector<bool> seen(shape.fields.size(), false);
        for (const auto& [name, member] : value.items()) {
            const auto index = field_index(shape, name);
            if (!index) continue;  // members of other names are skipped, whatever they hold
            // A bad value ends the reading before missing fields are looked for: {"title":5} is
            // refused for its type, not for the absent content. Fields read earlier stay stored in
            // the record, so a caller must not use it after a cause.
            if (auto cause = shape.fields[*index].read(member)) return cause;
            seen[*index] = true;
        }
        return check_missing(shape, seen);
    }
    if (value.is_array()) {
        // Surplus elements are never read, only counted by the length check. That check comes
        // after the reads, so a wrong type among the first fields is reported ahead of a wrong
        // length.
        const std::size_t count = std::min(value.size(), shape.fields.size());
        for (std::size_t i = 0; i < count; ++i) {
            if (auto cause = shape.fields[i].read(value[i])) return cause;
        }
        return check_array_length(shape, value.size());
    }
    return not_a_record_text(value, shape);
}

}  // namespace qv::records_detail

/*
 * Reads a JSON value into a record by pairing an empty record with the shape that fills it and
 * letting read_record walk the two. The three public readers differ only in the shape they pass.
 */
#include "app/records/readers.h"

#include <fmt/format.h>

#include "app/records/record_shape.h"

namespace qv {

namespace {

// The record `value` holds by the rules of its shape, or the cause of the rule it breaks.
template <typename R>
std::expected<R, std::string> read_by_shape(const Json& value,
                                            records_detail::RecordShape (*shape_of)(R&)) {
    // The shape's rules store through references to this object, so it is declared first. After a
    // failure it may be partly filled and is dropped.
    R out;
    if (auto cause = records_detail::read_record(value, shape_of(out))) {
        return std::unexpected(std::move(*cause));
    }
    return out;
}

}  // namespace

std::expected<CreatePromptRequest, std::string> read_create_prompt_request(const Json& value) {
    return read_by_shape(value, records_detail::create_request_shape);
}

std::expected<UpdatePromptRequest, std::string> read_update_prompt_request(const Json& value) {
    return read_by_shape(value, records_detail::update_request_shape);
}

std::expected<HotkeySpec, std::string> read_hotkey_spec(const Json& value) {
    return read_by_shape(value, records_detail::hotkey_shape);
}

std::string hotkey_debug_text(const HotkeySpec& spec) {
    // Doubled braces are fmt's escape for literal ones.
    return fmt::format("HotkeySpec {{ ctrl: {}, shift: {}, alt: {}, vk: {} }}", spec.ctrl,
                       spec.shift, spec.alt, spec.vk);
}

}  // namespace qv

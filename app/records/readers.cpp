#include "app/records/readers.h"

#include <fmt/format.h>

#include "app/records/record_shape.h"

namespace qv {

std::expected<CreatePromptRequest, std::string> read_create_prompt_request(const Json& value) {
    CreatePromptRequest out;
    if (auto cause =
            records_detail::read_record(value, records_detail::create_request_shape(out))) {
        return std::unexpected(std::move(*cause));
    }
    return out;
}

std::expected<UpdatePromptRequest, std::string> read_update_prompt_request(const Json& value) {
    UpdatePromptRequest out;
    if (auto cause =
            records_detail::read_record(value, records_detail::update_request_shape(out))) {
        return std::unexpected(std::move(*cause));
    }
    return out;
}

std::expected<HotkeySpec, std::string> read_hotkey_spec(const Json& value) {
    HotkeySpec out;
    if (auto cause = records_detail::read_record(value, records_detail::hotkey_shape(out))) {
        return std::unexpected(std::move(*cause));
    }
    return out;
}

std::string hotkey_debug_text(const HotkeySpec& spec) {
    return fmt::format("HotkeySpec {{ ctrl: {}, shift: {}, alt: {}, vk: {} }}", spec.ctrl,
                       spec.shift, spec.alt, spec.vk);
}

}  // namespace qv

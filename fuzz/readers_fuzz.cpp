// Feeds arbitrary bytes to the stored hotkey reader and the reader of outside JSON text and, when
// they are valid JSON, to every argument reader. Besides crashes it checks what must always hold: a
// cause names its position, a stored hotkey that reads also reads as an argument to the same value,
// and the compact form of what was read reads back to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/records/arg_readers.h"
#include "app/records/json_forms.h"
#include "app/records/readers.h"
#include "base/json_reader.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto stored = qv::read_stored_hotkey(text);
    if (!stored) require(stored.error().find(" at line ") != std::string::npos);

    const qv::Json value = qv::Json::parse(text, nullptr, /*allow_exceptions=*/false);
    // The reader of outside text refuses what the parser refuses, and a NUL byte besides; where
    // no key repeats it reads what the parser reads.
    const auto read = qv::read_json_text(text);
    if (!read) {
        require(value.is_discarded() || text.find('\0') != std::string_view::npos);
    } else {
        require(!value.is_discarded());
        bool repeats = false;
        for (const auto& fault : read->faults) {
            repeats = repeats || fault.kind == qv::JsonFault::Kind::RepeatedKey;
        }
        if (!repeats) require(read->value == value);
    }
    if (value.is_discarded()) return 0;

    const auto spec = qv::read_hotkey_spec(value);
    if (stored) {
        require(spec.has_value() && *spec == *stored);
        const auto again = qv::read_stored_hotkey(qv::to_compact_json(qv::to_json(*stored)));
        require(again.has_value() && *again == *stored);
    }
    if (const auto create = qv::read_create_prompt_request(value)) {
        qv::Json back = qv::Json::array();
        back.push_back(create->title);
        back.push_back(create->content);
        back.push_back(create->category ? qv::Json(*create->category) : qv::Json(nullptr));
        back.push_back(qv::to_json(create->tags));
        require(qv::read_create_prompt_request(back) == create);
    }
    (void)qv::read_update_prompt_request(value);
    (void)qv::read_text_arg(value);
    (void)qv::read_optional_count_arg(value);
    (void)qv::read_version_id_arg(value);
    return 0;
}

#pragma once
// Reading JSON text that comes from outside the program (a page's call, a qv-call line, a
// sidecar) so that nothing it says is lost or read two ways. The text is parsed whole, and what
// the parser would otherwise settle silently is reported beside the value: a member whose key its
// object already has (the parser would keep one of the two), and an integer written beyond the
// 64-bit range (the parser would round it into a floating-point number). Each caller decides what
// such a fault refuses. A NUL byte, which the parser takes for the end of the text, makes the text
// unreadable. Pure; any thread.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace qv {

struct JsonFault {
    enum class Kind {
        RepeatedKey,  // `written` is the key, `members` ends with it
        WideInteger,  // `written` is the number as written, `members` ends with its member
    };
    Kind kind;
    std::string written;
    // The names of the members from the root down to the fault, outermost first; the arrays on
    // the way add no name.
    std::vector<std::string> members;
    // How many arrays and objects enclose the fault: 1 for a member of the root object.
    std::size_t depth = 0;

    // "duplicate field `title`", or "invalid value: integer `18446744073709551616` in field `vk`,
    // expected a 64-bit integer" (without the field when the number is the whole text).
    std::string cause() const;
};

struct JsonReading {
    Json value;                     // of repeated keys, the value of the first one
    std::vector<JsonFault> faults;  // in the order of the text
};

// The value of `text` and its faults, or why it is not JSON: the parser's message without its
// "[json.exception...] " tag ("parse error at line 1, column 2: ...", "number overflow parsing
// '1e400'"), or "parse error at line L, column C: NUL byte" for a NUL anywhere in the text.
std::expected<JsonReading, std::string> read_json_text(std::string_view text);

// The name of the member of the object `root[object_key]` that holds `fault`, when
// `root[object_key]` is an object and the fault lies inside it (a call's argument: "args").
std::optional<std::string_view> member_holding(const Json& root, std::string_view object_key,
                                               const JsonFault& fault);

// "duplicate field `{name}`", the text every reader gives for a key its object already has.
std::string duplicate_field_text(std::string_view name);

}  // namespace qv

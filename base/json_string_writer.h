#pragma once
// Writing one text as a JSON string straight into an output buffer, byte for byte as
// to_compact_json writes it: the quote and the backslash escaped, control characters as \b \t \n
// \f \r or \u00xx (lower-case hex), everything else, DEL and valid UTF-8 included, unchanged, and
// a text holding invalid UTF-8 with each bad sequence replaced by U+FFFD. Pure; any thread.
#include <string>
#include <string_view>

namespace qv {

// Appends `text` as a quoted JSON string to `out`.
void append_json_string(std::string& out, std::string_view text);

// True when `text` is valid UTF-8 with no control character, quote or backslash, so that it is
// written between the quotes exactly as it stands.
bool is_plain_json_text(std::string_view text);

}  // namespace qv

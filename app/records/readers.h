#pragma once
// Readers of the records that arrive as JSON: the command arguments `request`, `spec` and `hotkey`
// (already parsed values), and the stored hotkey (a text, the value of the settings row). On
// failure each gives the cause that the callers wrap ("invalid args ..." in the dispatcher), never
// a partly read record. Pure functions; any thread.
#include <expected>
#include <string>
#include <string_view>

#include "app/records/records.h"
#include "base/json.h"

namespace qv {

// An object whose members are matched by exact name (other members skipped, whatever they hold)
// or a positional array in field order. Causes, for example: "missing field `tags`",
// "invalid type: null, expected a string",
// "invalid length 2, expected struct CreatePromptRequest with 4 elements",
// "invalid length 5, expected fewer elements in array",
// "invalid type: integer `5`, expected struct CreatePromptRequest".
std::expected<CreatePromptRequest, std::string> read_create_prompt_request(const Json& value);

// Like the create request; no field is required. A null member reads like an absent one, except
// the category, where null clears and absence leaves it not given. In the positional form the
// array may end before the category.
std::expected<UpdatePromptRequest, std::string> read_update_prompt_request(const Json& value);

// ctrl, shift, alt (booleans) and vk (0 to 65535), all required.
std::expected<HotkeySpec, std::string> read_hotkey_spec(const Json& value);

// The text as one JSON document read into a HotkeySpec by the rules of read_hotkey_spec, plus:
// blanks, tabs and line breaks may surround the value, anything else after it is
// "trailing characters"; a field named twice is "duplicate field `vk`". Every cause ends with
// " at line L column C", where reading stopped: L counts from 1, C is the number of bytes already
// read on that line ("EOF while parsing a value at line 1 column 0" for an empty text).
std::expected<HotkeySpec, std::string> read_stored_hotkey(std::string_view text);

// "HotkeySpec { ctrl: true, shift: true, alt: false, vk: 32 }"
std::string hotkey_debug_text(const HotkeySpec& spec);

}  // namespace qv

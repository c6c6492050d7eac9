#pragma once
// A prompt's JSON form, written as text: every field in field order, an absent category as null,
// times as JSON time texts ("...Z"). The one writer of that form: a command's reply of one prompt
// and the listings, which write each prompt straight from its row, go through it. The text is
// byte for byte what the JSON writer gives for the same value (to_compact_json, and
// to_indented_json for an element of an indented top-level list). Pure; any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/records/records.h"

namespace qv {

enum class PromptJsonLayout {
    Compact,
    InIndentedList,  // indented as an element of an indented top-level list (the export)
};

// One prompt's values as views, into a row or a record; they must outlive the writing.
struct PromptJsonFields {
    std::string_view id, title, content;
    std::optional<std::string_view> category;
    // The tags either as a compact JSON array of strings that need no escape (["a","b"], []),
    // written as it stands, or, when that is empty, as the list `tags`.
    std::optional<std::string_view> plain_tags;
    std::span<const std::string> tags;
    bool favorite = false;
    std::int64_t usage_count = 0;
    // JSON time texts in full, or, with `times_end_in_z`, without their final "Z".
    std::string_view created_at, updated_at;
    bool times_end_in_z = false;
};

// Appends the prompt's JSON form to `out`.
void append_prompt_json(std::string& out, const PromptJsonFields& fields, PromptJsonLayout layout);
void append_prompt_json(std::string& out, const Prompt& prompt, PromptJsonLayout layout);

// The compact form of one prompt, as a command replies with it.
std::string prompt_json_text(const Prompt& prompt);

}  // namespace qv

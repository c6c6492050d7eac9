/*
 * Writes a prompt as JSON text by alternating fixed literals, taken from one of two layout tables,
 * with the prompt's values in between. The overload for a Prompt only gathers views of the record
 * and passes them to the overload for fields, so both callers get the same text. Everything is
 * appended; what `out` already holds stays.
 */
#include "app/records/prompt_json.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "base/json_string_writer.h"
#include "base/time_text.h"

namespace qv {
namespace {

// The literals around the values of one layout. Each key carries the separator before it.
struct Layout {
    std::array<std::string_view, 9> keys;  // in field order
    std::string_view object_close;
    std::string_view tags_open, tags_separator, tags_close;
};

constexpr Layout kCompact{
    {R"({"id":)", R"(,"title":)", R"(,"content":)", R"(,"category":)", R"(,"tags":)",
     R"(,"favorite":)", R"(,"usage_count":)", R"(,"created_at":)", R"(,"updated_at":)"},
    "}",
    "[",
    ",",
    "]",
};

// For an element one level deep with two-space steps: fields stand at 4 blanks, tags at 6. The
// opening brace has no indent of its own, so whoever writes the list puts it there.
constexpr Layout kInIndentedList{
    {"{\n    \"id\": ", ",\n    \"title\": ", ",\n    \"content\": ", ",\n    \"category\": ",
     ",\n    \"tags\": ", ",\n    \"favorite\": ", ",\n    \"usage_count\": ",
     ",\n    \"created_at\": ", ",\n    \"updated_at\": "},
    "\n  }",
    "[\n      ",
    ",\n      ",
    "\n    ]",
};

void append_tags(std::string& out, const Layout& layout, const PromptJsonFields& fields) {
    // Comparing addresses works because append_prompt_json passes one of the two constants by
    // reference; a copied Layout would miss this shortcut and be written tag by tag.
    if (fields.plain_tags && &layout == &kCompact) {
        out += *fields.plain_tags;
        return;
    }
    auto write_all = [&](auto&& each) {
        // The opening bracket waits for the first element, so a list without tags becomes [] in
        // both layouts, with no line break inside.
        bool first = true;
        auto element = [&](auto&& write) {
            out += first ? layout.tags_open : layout.tags_separator;
            first = false;
            write();
        };
        each(element);
        out += first ? std::string_view("[]") : layout.tags_close;
    };
    if (fields.plain_tags) {
        // Plain strings hold no quote, so each quote pair is one element.
        std::string_view rest = fields.plain_tags->substr(1, fields.plain_tags->size() - 2);
        write_all([&](auto&& element) {
            // For ["a","b"] `rest` starts as "a","b" with its quotes. The closing quote is at 2,
            // so 3 bytes are written and 4 removed, the comma included. For the last element the
            // cut is min(4, 3), as no comma follows. This relies on the compact form: no blanks
            // between elements.
            while (!rest.empty()) {
                const std::size_t close = rest.find('"', 1);
                element([&] { out += rest.substr(0, close + 1); });
                rest.remove_prefix(std::min(close + 2, rest.size()));
            }
        });
    } else {
        write_all([&](auto&& element) {
            for (const auto& tag : fields.tags) element([&] { append_json_string(out, tag); });
        });
    }
}

void append_time(std::string& out, std::string_view text, bool add_z) {
    // The text goes between the quotes unescaped, so it must hold nothing that JSON would escape.
    out += '"';
    out += text;
    if (add_z) out += 'Z';
    out += '"';
}

}  // namespace

void append_prompt_json(std::string& out, const PromptJsonFields& fields,
                        PromptJsonLayout layout_kind) {
    const Layout& layout = layout_kind == PromptJsonLayout::Compact ? kCompact : kInIndentedList;
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so to_chars below
    // always has room.
    char number[24];
    out += layout.keys[0];
    append_json_string(out, fields.id);
    out += layout.keys[1];
    append_json_string(out, fields.title);
    out += layout.keys[2];
    append_json_string(out, fields.content);
    out += layout.keys[3];
    if (fields.category) {
        append_json_string(out, *fields.category);
    } else {
        out += "null";
    }
    out += layout.keys[4];
    append_tags(out, layout, fields);
    out += layout.keys[5];
    out += fields.favorite ? "true" : "false";
    out += layout.keys[6];
    out.append(number, std::to_chars(number, number + sizeof number, fields.usage_count).ptr);
    out += layout.keys[7];
    append_time(out, fields.created_at, fields.times_end_in_z);
    out += layout.keys[8];
    append_time(out, fields.updated_at, fields.times_end_in_z);
    out += layout.object_close;
}

void append_prompt_json(std::string& out, const Prompt& prompt, PromptJsonLayout layout) {
    // Kept in named strings because `fields` holds only views of them, which must stay valid until
    // the append returns.
    const std::string created = to_json_time_text(prompt.created_at);
    const std::string updated = to_json_time_text(prompt.updated_at);
    PromptJsonFields fields;
    fields.id = prompt.id;
    fields.title = prompt.title;
    fields.content = prompt.content;
    if (prompt.category) fields.category = *prompt.category;
    fields.tags = prompt.tags;
    fields.favorite = prompt.favorite;
    fields.usage_count = prompt.usage_count;
    fields.created_at = created;
    fields.updated_at = updated;
    append_prompt_json(out, fields, layout);
}

std::string prompt_json_text(const Prompt& prompt) {
    std::string text;
    // The 256 bytes are an allowance for keys and short values, not a limit; the string grows when
    // escapes or tags need more.
    text.reserve(prompt.title.size() + prompt.content.size() + 256);
    append_prompt_json(text, prompt, PromptJsonLayout::Compact);
    return text;
}

}  // namespace qv

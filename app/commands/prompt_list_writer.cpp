#include "app/commands/prompt_list_writer.h"

#include <array>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "app/commands/chunked_text.h"
#include "app/commands/prompt_tag_table.h"
#include "app/db/row_forms.h"
#include "base/json_string.h"
#include "base/time_text.h"

namespace qv::commands {
namespace {

using db::Row;
using db::StorageClass;

// Positions in PROMPT_COLUMNS.
enum Column { kId, kTitle, kContent, kCategory, kFavorite, kUsageCount, kCreated, kUpdated, kTags };

// The literals around the values of one layout. Each key carries the separator before it.
struct Layout {
    std::string_view list_open, list_separator, list_close;
    std::array<std::string_view, 9> keys;  // in field order
    std::string_view object_close;
    std::string_view tags_open, tags_separator, tags_close;
};

constexpr Layout kCompact{
    "[",
    ",",
    "]",
    {R"({"id":)", R"(,"title":)", R"(,"content":)", R"(,"category":)", R"(,"tags":)",
     R"(,"favorite":)", R"(,"usage_count":)", R"(,"created_at":)", R"(,"updated_at":)"},
    "}",
    "[",
    ",",
    "]",
};

constexpr Layout kIndented{
    "[\n  ",
    ",\n  ",
    "\n]",
    {"{\n    \"id\": ", ",\n    \"title\": ", ",\n    \"content\": ", ",\n    \"category\": ",
     ",\n    \"tags\": ", ",\n    \"favorite\": ", ",\n    \"usage_count\": ",
     ",\n    \"created_at\": ", ",\n    \"updated_at\": "},
    "\n  }",
    "[\n      ",
    ",\n      ",
    "\n    ]",
};

// One prompt's values as the writer needs them; the texts point into the row or into `owned`.
struct PromptFields {
    std::string_view id, title, content;
    std::optional<std::string_view> category;
    // Either the tags column itself, already a compact array of plain strings, or the parsed list.
    std::optional<std::string_view> plain_tags;
    std::vector<std::string> tags;
    bool favorite = false;
    std::int64_t usage_count = 0;
    // JSON time texts without their final "Z" (the stored text minus "+00:00"), or in full.
    std::string_view created_at, updated_at;
    bool times_end_in_z = false;
};

// True when `text` is [] or ["...","..."] with plain strings only: the writer would give it back
// unchanged after parsing it.
bool is_plain_tag_array(std::string_view text) {
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') return false;
    std::string_view rest = text.substr(1, text.size() - 2);
    if (rest.empty()) return true;
    while (true) {
        if (rest.size() < 2 || rest.front() != '"') return false;
        const std::size_t close = rest.find('"', 1);
        if (close == std::string_view::npos || !is_plain_json_text(rest.substr(1, close - 1))) {
            return false;
        }
        rest.remove_prefix(close + 1);
        if (rest.empty()) return true;
        if (rest.front() != ',') return false;
        rest.remove_prefix(1);
    }
}

void append_tags(std::string& out, const Layout& layout, const PromptFields& fields) {
    if (fields.plain_tags && &layout == &kCompact) {
        out += *fields.plain_tags;
        return;
    }
    auto write_all = [&](auto&& each) {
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
    out += '"';
    out += text;
    if (add_z) out += 'Z';
    out += '"';
}

void append_prompt(std::string& out, const Layout& layout, const PromptFields& fields) {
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

bool has_expected_classes(const Row& row) {
    constexpr auto T = StorageClass::Text;
    constexpr auto I = StorageClass::Integer;
    constexpr std::array<StorageClass, 9> kWanted{T, T, T, T, I, I, T, T, T};
    if (row.column_count() != static_cast<int>(kWanted.size())) return false;
    for (int i = 0; i < static_cast<int>(kWanted.size()); ++i) {
        const StorageClass found = row.storage_class(i);
        if (found != kWanted[i] && !(i == kCategory && found == StorageClass::Null)) return false;
    }
    return true;
}

// The row's fields read by position, or none when the row needs the row form's own reading (an
// unexpected storage class or a time text that is not in the stored form).
std::optional<PromptFields> fast_fields(const Row& row, const PromptTagTable* tag_table) {
    if (!has_expected_classes(row)) return std::nullopt;
    const std::string_view created = row.text_view_at(kCreated);
    const std::string_view updated = row.text_view_at(kUpdated);
    if (!is_canonical_stored_time_text(created) || !is_canonical_stored_time_text(updated)) {
        return std::nullopt;
    }
    PromptFields fields;
    fields.id = row.text_view_at(kId);
    fields.title = row.text_view_at(kTitle);
    fields.content = row.text_view_at(kContent);
    if (row.storage_class(kCategory) == StorageClass::Text) {
        fields.category = row.text_view_at(kCategory);
    }
    const std::string_view tags =
        tag_table ? tag_table->tags_of(fields.id) : row.text_view_at(kTags);
    if (is_plain_tag_array(tags)) {
        fields.plain_tags = tags;
    } else {
        fields.tags = db::tags_from_json_text(tags);
    }
    fields.favorite = row.int64_at(kFavorite) != 0;
    fields.usage_count = row.int64_at(kUsageCount);
    fields.created_at = created.substr(0, created.size() - 6);
    fields.updated_at = updated.substr(0, updated.size() - 6);
    fields.times_end_in_z = true;
    return fields;
}

// Writes one row; through prompt_from_row when the fast reading cannot take it.
std::expected<void, db::DbError> append_row(std::string& out, const Layout& layout, const Row& row,
                                            const PromptTagTable* tag_table) {
    if (auto fields = fast_fields(row, tag_table)) {
        append_prompt(out, layout, *fields);
        return {};
    }
    auto prompt = db::prompt_from_row(row);
    if (!prompt) return std::unexpected(std::move(prompt.error()));
    const std::string created = to_json_time_text(prompt->created_at);
    const std::string updated = to_json_time_text(prompt->updated_at);
    PromptFields fields;
    fields.id = prompt->id;
    fields.title = prompt->title;
    fields.content = prompt->content;
    fields.tags = tag_table ? db::tags_from_json_text(tag_table->tags_of(prompt->id))
                            : std::move(prompt->tags);
    fields.favorite = prompt->favorite;
    fields.usage_count = prompt->usage_count;
    fields.created_at = created;
    fields.updated_at = updated;
    if (prompt->category) fields.category = *prompt->category;
    append_prompt(out, layout, fields);
    return {};
}

std::string taken(ChunkedText& text) { return text.take(); }
std::string taken(std::string& text) { return std::move(text); }

// Each row is written into `row` and gathered in `text`.
template <typename Text>
std::expected<PromptListText, db::DbError> write_rows(db::Statement& statement,
                                                      const Layout& layout,
                                                      const PromptTagTable* tag_table, Text& text) {
    PromptListText list;
    std::string row;
    while (true) {
        auto stepped = statement.step();
        if (!stepped) return std::unexpected(std::move(stepped.error()));
        if (!*stepped) break;
        row.assign(list.count == 0 ? layout.list_open : layout.list_separator);
        if (auto written = append_row(row, layout, statement.row(), tag_table); !written) {
            return std::unexpected(std::move(written.error()));
        }
        text.append(row);
        ++list.count;
    }
    text.append(list.count == 0 ? std::string_view("[]") : layout.list_close);
    list.json = taken(text);
    return list;
}

}  // namespace

std::expected<PromptListText, db::DbError> write_prompt_list(db::Statement& statement,
                                                             PromptListLayout layout_kind,
                                                             const PromptTagTable* tag_table,
                                                             std::size_t expected_bytes) {
    const Layout& layout = layout_kind == PromptListLayout::Compact ? kCompact : kIndented;
    if (expected_bytes > 0) {
        // Straight into one string of about the expected size, with room for some growth: memory
        // written for the first time is dear, and the blocks and the copy out of them cost about
        // a third of a listing.
        std::string text;
        text.reserve(expected_bytes + expected_bytes / 8 + 4096);
        return write_rows(statement, layout, tag_table, text);
    }
    // Of unknown size: gathered in blocks that the final string of its exact size takes over one
    // by one, so that the peak is the text plus one block.
    ChunkedText text;
    return write_rows(statement, layout, tag_table, text);
}

}  // namespace qv::commands

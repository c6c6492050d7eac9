#include "app/commands/prompt_list_writer.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "app/commands/chunked_text.h"
#include "app/commands/prompt_tag_table.h"
#include "app/db/row_forms.h"
#include "app/records/prompt_json.h"
#include "base/json_string_writer.h"
#include "base/time_text.h"

namespace qv::commands {
namespace {

using db::Row;
using db::StorageClass;

// Positions in PROMPT_COLUMNS.
enum Column { kId, kTitle, kContent, kCategory, kFavorite, kUsageCount, kCreated, kUpdated, kTags };

// The literals around the prompts of one layout, and the layout of each prompt.
struct Layout {
    std::string_view list_open, list_separator, list_close;
    PromptJsonLayout prompt;
};

constexpr Layout kCompact{"[", ",", "]", PromptJsonLayout::Compact};
constexpr Layout kIndented{"[\n  ", ",\n  ", "\n]", PromptJsonLayout::InIndentedList};

// A row's values for the prompt writer, and the tags that the writer's fields point to when the
// row's tags had to be parsed.
struct RowFields {
    PromptJsonFields fields;
    std::vector<std::string> parsed_tags;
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

// The row's fields read by position into `out`, or false when the row needs the row form's own
// reading (an unexpected storage class or a time text that is not in the stored form).
bool read_fast_fields(const Row& row, const PromptTagTable* tag_table, RowFields& out) {
    if (!has_expected_classes(row)) return false;
    const std::string_view created = row.text_view_at(kCreated);
    const std::string_view updated = row.text_view_at(kUpdated);
    if (!is_canonical_stored_time_text(created) || !is_canonical_stored_time_text(updated)) {
        return false;
    }
    PromptJsonFields& fields = out.fields;
    fields = {};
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
        out.parsed_tags = db::tags_from_json_text(tags);
        fields.tags = out.parsed_tags;
    }
    fields.favorite = row.int64_at(kFavorite) != 0;
    fields.usage_count = row.int64_at(kUsageCount);
    fields.created_at = created.substr(0, created.size() - 6);
    fields.updated_at = updated.substr(0, updated.size() - 6);
    fields.times_end_in_z = true;
    return true;
}

// Writes one row; through prompt_from_row when the fast reading cannot take it.
std::expected<void, db::DbError> append_row(std::string& out, const Layout& layout, const Row& row,
                                            const PromptTagTable* tag_table, RowFields& scratch) {
    if (read_fast_fields(row, tag_table, scratch)) {
        append_prompt_json(out, scratch.fields, layout.prompt);
        return {};
    }
    auto prompt = db::prompt_from_row(row);
    if (!prompt) return std::unexpected(std::move(prompt.error()));
    if (tag_table) prompt->tags = db::tags_from_json_text(tag_table->tags_of(prompt->id));
    append_prompt_json(out, *prompt, layout.prompt);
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
    RowFields scratch;
    while (true) {
        auto stepped = statement.step();
        if (!stepped) return std::unexpected(std::move(stepped.error()));
        if (!*stepped) break;
        row.assign(list.count == 0 ? layout.list_open : layout.list_separator);
        if (auto written = append_row(row, layout, statement.row(), tag_table, scratch); !written) {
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

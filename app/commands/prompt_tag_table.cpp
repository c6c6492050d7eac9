/*
 * Reads prompt_tags once, in prompt order, and packs ids and finished JSON arrays into one string,
 * with a sorted entry of offsets per prompt for binary search. Rows (p1,a), (p1,b), (p2,c) give
 * the text p1["a","b"]p2["c"] and the entries {0,2,2,9} and {11,2,13,5}.
 */
#include "app/commands/prompt_tag_table.h"

#include <algorithm>
#include <limits>

#include "app/db/statement.h"
#include "base/json_string_writer.h"
#include "base/unicode.h"

namespace qv::commands {
namespace {

constexpr std::size_t kLargest = std::numeric_limits<std::uint32_t>::max();

}  // namespace

std::expected<std::optional<PromptTagTable>, db::DbError> PromptTagTable::read(db::Database& db) {
    // Ordered as the subquery orders each prompt's tags; the primary key's index gives the order.
    auto statement =
        db.prepare("SELECT prompt_id, tag_name FROM prompt_tags ORDER BY prompt_id, tag_name");
    if (!statement) return std::unexpected(std::move(statement.error()));
    PromptTagTable table;
    // Ends the array of the latest prompt, whose size is known only now. It does nothing before
    // the first prompt, so it can run both at each change of id and after the loop.
    auto close_array = [&] {
        if (!table.entries_.empty()) {
            table.text_ += ']';
            Entry& last = table.entries_.back();
            last.tags_size = static_cast<std::uint32_t>(table.text_.size() - last.tags_at);
        }
    };
    while (true) {
        auto stepped = statement->step();
        if (!stepped) return std::unexpected(std::move(stepped.error()));
        if (!*stepped) break;
        const db::Row& row = statement->row();
        if (row.storage_class(0) != db::StorageClass::Text ||
            row.storage_class(1) != db::StorageClass::Text) {
            return std::nullopt;
        }
        const std::string_view id = row.text_view_at(0);
        const std::string_view tag = row.text_view_at(1);
        if (!is_utf8(tag) || table.text_.size() + id.size() + 6 * tag.size() + 3 > kLargest) {
            return std::nullopt;
        }
        // Comparing with the last entry is enough to find a new prompt, because the query delivers
        // the rows of one id together.
        if (table.entries_.empty() || table.id_of(table.entries_.back()) != id) {
            close_array();
            const auto id_at = static_cast<std::uint32_t>(table.text_.size());
            table.text_ += id;
            // Offsets stay right when text_ grows and moves its buffer, where views would dangle.
            // The size 0 is filled in by close_array.
            table.entries_.push_back({id_at, static_cast<std::uint32_t>(id.size()),
                                      static_cast<std::uint32_t>(table.text_.size()), 0});
            table.text_ += '[';
        } else {
            table.text_ += ',';
        }
        append_json_string(table.text_, tag);
    }
    close_array();
    // SQLite's BINARY order is byte order, as string_view compares; sorted again only should a
    // collation ever say otherwise.
    auto by_id = [&](const Entry& a, const Entry& b) { return table.id_of(a) < table.id_of(b); };
    if (!std::is_sorted(table.entries_.begin(), table.entries_.end(), by_id)) {
        std::sort(table.entries_.begin(), table.entries_.end(), by_id);
    }
    return table;
}

std::string_view PromptTagTable::tags_of(std::string_view prompt_id) const {
    auto found = std::lower_bound(
        entries_.begin(), entries_.end(), prompt_id,
        [&](const Entry& entry, std::string_view id) { return id_of(entry) < id; });
    // lower_bound gives the first id not less than the one sought, which may be another prompt's.
    // A found view points into text_, so it must not outlive the table.
    if (found == entries_.end() || id_of(*found) != prompt_id) return "[]";
    return {text_.data() + found->tags_at, found->tags_size};
}

}  // namespace qv::commands

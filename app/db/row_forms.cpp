/*
 * Turns single result rows into record structs. The record readers first fetch their columns as
 * separate expected values, let first_error pick the failure to report, and dereference the values
 * only after that check. Times must parse or the row fails, while a malformed tag list merely
 * becomes empty. Legacy rows keep their tags as raw text, which migrate_row later parses with the
 * same tags_from_json_text.
 */
#include "app/db/row_forms.h"

#include <optional>
#include <vector>

#include "base/json.h"
#include "base/time_text.h"

namespace qv::db {

std::vector<std::string> tags_from_json_text(std::string_view text) {
    // With exceptions off, malformed text yields a discarded value, which is not an array and so
    // falls into the empty result below.
    const Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_array()) return {};
    std::vector<std::string> tags;
    tags.reserve(parsed.size());
    for (const Json& element : parsed) {
        // One wrong element discards the whole list: ["a", 1] gives no tags, not just "a".
        if (!element.is_string()) return {};
        tags.push_back(element.get<std::string>());
    }
    return tags;
}

namespace {

// The stored time text as a UTC instant. A text that is not a date-time is reported as a column
// of the wrong type at index 0, whatever the column's position.
std::expected<UtcTime, DbError> parse_time(const std::string& text, std::string_view column) {
    if (auto time = parse_rfc3339(text)) return *time;
    return std::unexpected(DbError::invalid_column_type(StorageClass::Text, 0, column));
}

// The error of the first failed read, in argument order; none when every read succeeded.
template <typename... T>
std::optional<DbError> first_error(const std::expected<T, DbError>&... reads) {
    // The fold over || stops at the first failed read: the comma expression stores that error and
    // yields true, so a later failure cannot overwrite it. The reads are const, so the error is
    // copied and the callers' values stay intact.
    std::optional<DbError> error;
    (void)((!reads && (error = reads.error(), true)) || ...);
    return error;
}

}  // namespace

std::expected<Prompt, DbError> prompt_from_row(const Row& row) {
    auto tags_text = row.text("tags");
    auto created_text = row.text("created_at");
    auto updated_text = row.text("updated_at");
    auto id = row.text("id");
    auto title = row.text("title");
    auto content = row.text("content");
    auto category = row.optional_text("category");
    auto favorite = row.boolean("favorite");
    auto usage_count = row.integer("usage_count");
    // Every value dereferenced below without a further check must be listed here, since
    // dereferencing an expected that holds an error is undefined. The order picks the error: if
    // created_at and title both fail, the one for created_at is returned.
    if (auto error = first_error(tags_text, created_text, updated_text, id, title, content,
                                 category, favorite, usage_count)) {
        return std::unexpected(*error);
    }
    // Parsing needs the texts, so it follows the check above; a failed read of any column is
    // therefore reported ahead of a time that does not parse.
    auto created_at = parse_time(*created_text, "created_at");
    auto updated_at = parse_time(*updated_text, "updated_at");
    if (auto error = first_error(created_at, updated_at)) return std::unexpected(*error);

    return Prompt{
        .id = std::move(*id),
        .title = std::move(*title),
        .content = std::move(*content),
        .category = std::move(*category),
        .tags = tags_from_json_text(*tags_text),
        .favorite = *favorite,
        .usage_count = *usage_count,
        .created_at = *created_at,
        .updated_at = *updated_at,
    };
}

std::expected<PromptVersion, DbError> version_from_row(const Row& row) {
    auto tags_text = row.text("tags");
    auto created_text = row.text("created_at");
    // Only the two texts are checked at this point, because parse_time dereferences created_text
    // next. The time result then leads the second check, so here, unlike in prompt_from_row, a bad
    // time is reported ahead of a failed id or title.
    if (auto error = first_error(tags_text, created_text)) return std::unexpected(*error);
    auto created_at = parse_time(*created_text, "created_at");
    auto id = row.integer("id");
    auto prompt_id = row.text("prompt_id");
    auto version_number = row.integer("version_number");
    auto title = row.text("title");
    auto content = row.text("content");
    auto category = row.optional_text("category");
    if (auto error =
            first_error(created_at, id, prompt_id, version_number, title, content, category)) {
        return std::unexpected(*error);
    }

    return PromptVersion{
        .id = *id,
        .prompt_id = std::move(*prompt_id),
        .version_number = *version_number,
        .title = std::move(*title),
        .content = std::move(*content),
        .category = std::move(*category),
        .tags = tags_from_json_text(*tags_text),
        .created_at = *created_at,
    };
}

std::expected<std::string, DbError> name_from_row(const Row& row) { return row.text("name"); }

// A NULL category or tags becomes an empty optional, which migrate_row treats as nothing to
// register. A failed read does more: collect_rows stops at the first one, so a single unreadable
// row ends the whole v1 migration.
std::expected<LegacyPromptRow, DbError> legacy_row_from_row(const Row& row) {
    auto id = row.text("id");
    auto title = row.text("title");
    auto category = row.optional_text("category");
    auto tags = row.optional_text("tags");
    if (auto error = first_error(id, title, category, tags)) return std::unexpected(*error);
    return LegacyPromptRow{
        .id = std::move(*id),
        .title = std::move(*title),
        .category = std::move(*category),
        .tags = std::move(*tags),
    };
}

}  // namespace qv::db

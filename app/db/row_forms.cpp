#include "app/db/row_forms.h"

#include <optional>
#include <vector>

#include "base/json.h"
#include "base/time_text.h"

namespace qv::db {

std::vector<std::string> tags_from_json_text(std::string_view text) {
    const Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_array()) return {};
    std::vector<std::string> tags;
    tags.reserve(parsed.size());
    for (const Json& element : parsed) {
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

}  // namespace

std::expected<Prompt, DbError> prompt_from_row(const Row& row) {
    auto tags_text = row.text("tags");
    if (!tags_text) return std::unexpected(tags_text.error());
    auto created_text = row.text("created_at");
    if (!created_text) return std::unexpected(created_text.error());
    auto updated_text = row.text("updated_at");
    if (!updated_text) return std::unexpected(updated_text.error());
    auto id = row.text("id");
    if (!id) return std::unexpected(id.error());
    auto title = row.text("title");
    if (!title) return std::unexpected(title.error());
    auto content = row.text("content");
    if (!content) return std::unexpected(content.error());
    auto category = row.optional_text("category");
    if (!category) return std::unexpected(category.error());
    auto favorite = row.boolean("favorite");
    if (!favorite) return std::unexpected(favorite.error());
    auto usage_count = row.integer("usage_count");
    if (!usage_count) return std::unexpected(usage_count.error());
    auto created_at = parse_time(*created_text, "created_at");
    if (!created_at) return std::unexpected(created_at.error());
    auto updated_at = parse_time(*updated_text, "updated_at");
    if (!updated_at) return std::unexpected(updated_at.error());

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
    if (!tags_text) return std::unexpected(tags_text.error());
    auto created_text = row.text("created_at");
    if (!created_text) return std::unexpected(created_text.error());
    auto created_at = parse_time(*created_text, "created_at");
    if (!created_at) return std::unexpected(created_at.error());
    auto id = row.integer("id");
    if (!id) return std::unexpected(id.error());
    auto prompt_id = row.text("prompt_id");
    if (!prompt_id) return std::unexpected(prompt_id.error());
    auto version_number = row.integer("version_number");
    if (!version_number) return std::unexpected(version_number.error());
    auto title = row.text("title");
    if (!title) return std::unexpected(title.error());
    auto content = row.text("content");
    if (!content) return std::unexpected(content.error());
    auto category = row.optional_text("category");
    if (!category) return std::unexpected(category.error());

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

std::expected<LegacyPromptRow, DbError> legacy_row_from_row(const Row& row) {
    auto id = row.text("id");
    if (!id) return std::unexpected(id.error());
    auto title = row.text("title");
    if (!title) return std::unexpected(title.error());
    auto category = row.optional_text("category");
    if (!category) return std::unexpected(category.error());
    auto tags = row.optional_text("tags");
    if (!tags) return std::unexpected(tags.error());
    return LegacyPromptRow{
        .id = std::move(*id),
        .title = std::move(*title),
        .category = std::move(*category),
        .tags = std::move(*tags),
    };
}

}  // namespace qv::db

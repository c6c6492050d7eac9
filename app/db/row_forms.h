#pragma once
// The row forms of the library's records: how one result row becomes a Prompt, a PromptVersion,
// a name or a legacy prompt row. Columns are found by name (see Row), never by position, and read
// strictly by storage class; the first failing step decides the error.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "app/db/db_error.h"
#include "app/db/statement.h"
#include "app/records/records.h"

namespace qv::db {

// The select list of every query that yields prompts, used as
// "SELECT " + PROMPT_COLUMNS + " FROM prompts p ...". Its `tags` column is the prompt's linked tag
// names as a JSON array text, sorted by SQLite's default (byte) order; [] when there is none.
inline constexpr std::string_view PROMPT_COLUMNS =
    "p.id, p.title, p.content, p.category, p.favorite, p.usage_count, p.created_at, "
    "p.updated_at, (SELECT json_group_array(t.tag_name) FROM (SELECT tag_name FROM prompt_tags "
    "WHERE prompt_id = p.id ORDER BY tag_name) t ) AS tags";

// PROMPT_COLUMNS with an empty tags column, for a listing that takes the tags from a table read
// apart.
inline constexpr std::string_view PROMPT_COLUMNS_TAGS_APART =
    "p.id, p.title, p.content, p.category, p.favorite, p.usage_count, p.created_at, "
    "p.updated_at, '[]' AS tags";

// A tag list stored as JSON text; anything but a JSON array of strings gives an empty list.
std::vector<std::string> tags_from_json_text(std::string_view text);

// A row over PROMPT_COLUMNS. A `tags` text that is not a JSON array of strings gives an empty tag
// list, no error. A time text that does not parse gives
// "Invalid column type Text at index: 0, name: created_at" (or updated_at), always index 0.
std::expected<Prompt, DbError> prompt_from_row(const Row& row);

// A row over prompt_versions (id, prompt_id, version_number, title, content, category, tags,
// created_at), with the same tags and time rules as prompt_from_row.
std::expected<PromptVersion, DbError> version_from_row(const Row& row);

// The column `name` as text (the tag and category registries).
std::expected<std::string, DbError> name_from_row(const Row& row);

// `id` and `title` as text, then `category` and `tags` as optional texts; tags stay unparsed.
std::expected<LegacyPromptRow, DbError> legacy_row_from_row(const Row& row);

}  // namespace qv::db

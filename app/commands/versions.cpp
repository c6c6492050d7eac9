#include "app/commands/versions.h"

#include <algorithm>

#include "base/json.h"
#include "base/time_text.h"

namespace qv::commands {
namespace {

std::string tags_json_text(const std::vector<std::string>& tags) {
    try {
        return to_compact_json(Json(tags));
    } catch (const std::exception&) {
        return "[]";
    }
}

}  // namespace

std::expected<void, db::DbError> snapshot_prompt_version(db::Database& db, const Prompt& current) {
    if (auto raised =
            db.execute("UPDATE prompts SET version_seq = version_seq + 1 WHERE id = ?1", current.id);
        !raised) {
        return std::unexpected(std::move(raised.error()));
    }
    auto number = db.query_row(
        "SELECT version_seq FROM prompts WHERE id = ?1",
        [](const db::Row& row) { return row.integer_at(0); }, current.id);
    if (!number) return std::unexpected(std::move(number.error()));

    if (auto inserted = db.execute(
            "INSERT INTO prompt_versions (prompt_id, version_number, title, content, category, "
            "tags, created_at)\n"
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
            current.id, *number, current.title, current.content, current.category,
            tags_json_text(current.tags), to_stored_time_text(current.updated_at));
        !inserted) {
        return std::unexpected(std::move(inserted.error()));
    }
    if (auto pruned = db.execute(
            "DELETE FROM prompt_versions\n"
            "WHERE prompt_id = ?1\n"
            "AND id NOT IN (SELECT id FROM prompt_versions WHERE prompt_id = ?1\n"
            "ORDER BY version_number DESC LIMIT ?2)",
            current.id, MAX_VERSIONS_PER_PROMPT);
        !pruned) {
        return std::unexpected(std::move(pruned.error()));
    }
    return {};
}

std::vector<std::string> sorted_tags(const std::vector<std::string>& tags) {
    std::vector<std::string> sorted = tags;
    // std::string compares as unsigned bytes (char_traits<char>::compare uses memcmp), which is
    // SQLite's default text order for UTF-8.
    std::ranges::sort(sorted);
    return sorted;
}

}  // namespace qv::commands

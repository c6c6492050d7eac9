#include "app/commands/registries.h"

#include "base/unicode.h"

namespace qv::commands {

std::expected<void, db::DbError> ensure_category(db::Database& db,
                                                 const std::optional<std::string>& category) {
    if (!category) return {};
    std::string_view name = trim_unicode_whitespace(*category);
    if (name.empty()) return {};
    auto inserted = db.execute("INSERT OR IGNORE INTO categories (name) VALUES (?1)", name);
    if (!inserted) return std::unexpected(std::move(inserted.error()));
    return {};
}

std::expected<void, db::DbError> set_prompt_tags(db::Database& db, std::string_view prompt_id,
                                                 const std::vector<std::string>& tags) {
    if (auto cleared = db.execute("DELETE FROM prompt_tags WHERE prompt_id = ?1", prompt_id);
        !cleared) {
        return std::unexpected(std::move(cleared.error()));
    }
    for (const auto& tag : tags) {
        std::string_view name = trim_unicode_whitespace(tag);
        if (name.empty()) continue;
        if (auto registered = db.execute("INSERT OR IGNORE INTO tags (name) VALUES (?1)", name);
            !registered) {
            return std::unexpected(std::move(registered.error()));
        }
        if (auto linked = db.execute(
                "INSERT OR IGNORE INTO prompt_tags (prompt_id, tag_name) VALUES (?1, ?2)",
                prompt_id, name);
            !linked) {
            return std::unexpected(std::move(linked.error()));
        }
    }
    return {};
}

}  // namespace qv::commands

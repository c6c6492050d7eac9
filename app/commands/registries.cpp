#include "app/commands/registries.h"

#include <fmt/format.h>

#include "app/commands/db_lock.h"
#include "app/db/row_forms.h"
#include "app/db/transaction.h"
#include "base/log.h"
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

namespace {

// The names of one registry: preparing fails with "Database error: ", reading with "Row error: ".
Result<std::vector<std::string>> read_names(AppState& state, std::string_view sql) {
    auto db = lock_db(state);
    if (!db) return std::unexpected(std::move(db.error()));
    auto statement = (*db)->prepare(sql);
    if (!statement) return std::unexpected(database_error_text(statement.error()));
    auto names = db::collect_rows(*statement, db::name_from_row);
    if (!names) return std::unexpected(fmt::format("Row error: {}", names.error().text()));
    return std::move(*names);
}

std::expected<bool, db::DbError> is_registered(db::Database& db, std::string_view exists_sql,
                                               std::string_view name) {
    return db.query_row(
        exists_sql, [](const db::Row& row) { return row.boolean_at(0); }, name);
}

}  // namespace

Result<std::vector<std::string>> get_all_tags(AppState& state) {
    log::line("=== get_all_tags command called ===");
    auto names = read_names(state, "SELECT name FROM tags ORDER BY name");
    if (names) log::info("=== get_all_tags completed with {} tags ===", names->size());
    return names;
}

Result<std::vector<std::string>> get_all_categories(AppState& state) {
    log::line("=== get_all_categories command called ===");
    auto names = read_names(state, "SELECT name FROM categories ORDER BY name");
    if (names) log::info("=== get_all_categories completed with {} categories ===", names->size());
    return names;
}

Result<void> create_category(const std::string& name, AppState& state) {
    log::info("=== create_category command called with name: {} ===", name);
    std::string_view trimmed = trim_unicode_whitespace(name);
    if (trimmed.empty()) return std::unexpected("Category name cannot be empty");
    auto db = lock_db(state);
    if (!db) return std::unexpected(std::move(db.error()));
    auto inserted = (*db)->execute("INSERT OR IGNORE INTO categories (name) VALUES (?1)", trimmed);
    if (!inserted) return std::unexpected(database_error_text(inserted.error()));
    if (*inserted == 0) return std::unexpected("Category already exists");
    log::line("=== create_category command completed ===");
    return {};
}

Result<void> create_tag(const std::string& name, AppState& state) {
    log::info("=== create_tag command called with name: {} ===", name);
    std::string_view trimmed = trim_unicode_whitespace(name);
    if (trimmed.empty()) return std::unexpected("Tag name cannot be empty");
    auto db = lock_db(state);
    if (!db) return std::unexpected(std::move(db.error()));
    auto inserted = (*db)->execute("INSERT OR IGNORE INTO tags (name) VALUES (?1)", trimmed);
    if (!inserted) return std::unexpected(database_error_text(inserted.error()));
    if (*inserted == 0) return std::unexpected("Tag already exists");
    log::line("=== create_tag command completed ===");
    return {};
}

Result<void> update_category(const std::string& old_name, const std::string& new_name,
                             AppState& state) {
    log::info("=== update_category command called: {} -> {} ===", old_name, new_name);
    std::string_view from = trim_unicode_whitespace(old_name);
    std::string_view to = trim_unicode_whitespace(new_name);
    if (from.empty() || to.empty()) return std::unexpected("Category names cannot be empty");
    if (from == to) return {};
    auto db = lock_db(state);
    if (!db) return std::unexpected(std::move(db.error()));
    auto taken = is_registered(**db, "SELECT EXISTS(SELECT 1 FROM categories WHERE name = ?1)", to);
    if (!taken) return std::unexpected(database_error_text(taken.error()));
    if (*taken) return std::unexpected("New category name already exists");

    auto rename = [&]() -> std::expected<std::int64_t, db::DbError> {
        auto transaction = db::Transaction::begin(**db);
        if (!transaction) return std::unexpected(std::move(transaction.error()));
        if (auto renamed =
                (*db)->execute("UPDATE categories SET name = ?1 WHERE name = ?2", to, from);
            !renamed) {
            return std::unexpected(std::move(renamed.error()));
        }
        auto prompts =
            (*db)->execute("UPDATE prompts SET category = ?1 WHERE category = ?2", to, from);
        if (!prompts) return prompts;
        if (auto committed = transaction->commit(); !committed) {
            return std::unexpected(std::move(committed.error()));
        }
        return prompts;
    };
    auto changed = rename();
    if (!changed) return std::unexpected(database_error_text(changed.error()));
    log::info("Updated {} prompts with new category name", *changed);
    log::line("=== update_category command completed ===");
    return {};
}

Result<void> update_tag(const std::string& old_name, const std::string& new_name, AppState& state) {
    log::info("=== update_tag command called: {} -> {} ===", old_name, new_name);
    std::string_view from = trim_unicode_whitespace(old_name);
    std::string_view to = trim_unicode_whitespace(new_name);
    if (from.empty() || to.empty()) return std::unexpected("Tag names cannot be empty");
    if (from == to) return {};
    auto db = lock_db(state);
    if (!db) return std::unexpected(std::move(db.error()));
    auto taken = is_registered(**db, "SELECT EXISTS(SELECT 1 FROM tags WHERE name = ?1)", to);
    if (!taken) return std::unexpected(database_error_text(taken.error()));
    if (*taken) return std::unexpected("New tag name already exists");
    // The prompts' links follow through ON UPDATE CASCADE.
    auto renamed = (*db)->execute("UPDATE tags SET name = ?1 WHERE name = ?2", to, from);
    if (!renamed) return std::unexpected(database_error_text(renamed.error()));
    if (*renamed == 0) return std::unexpected("Tag not found");
    log::line("=== update_tag command completed ===");
    return {};
}

Result<void> delete_category(const std::string& name, AppState& state) {
    log::info("=== delete_category command called with name: {} ===", name);
    std::string_view trimmed = trim_unicode_whitespace(name);
    if (trimmed.empty()) return std::unexpected("Category name cannot be empty");
    auto db = lock_db(state);
    if (!db) return std::unexpected(std::move(db.error()));

    auto remove = [&]() -> std::expected<std::int64_t, db::DbError> {
        auto transaction = db::Transaction::begin(**db);
        if (!transaction) return std::unexpected(std::move(transaction.error()));
        auto cleared =
            (*db)->execute("UPDATE prompts SET category = NULL WHERE category = ?1", trimmed);
        if (!cleared) return cleared;
        if (auto deleted = (*db)->execute("DELETE FROM categories WHERE name = ?1", trimmed);
            !deleted) {
            return std::unexpected(std::move(deleted.error()));
        }
        if (auto committed = transaction->commit(); !committed) {
            return std::unexpected(std::move(committed.error()));
        }
        return cleared;
    };
    auto cleared = remove();
    if (!cleared) return std::unexpected(database_error_text(cleared.error()));
    log::info("Removed category from {} prompts", *cleared);
    log::line("=== delete_category command completed ===");
    return {};
}

Result<void> delete_tag(const std::string& name, AppState& state) {
    log::info("=== delete_tag command called with name: {} ===", name);
    std::string_view trimmed = trim_unicode_whitespace(name);
    if (trimmed.empty()) return std::unexpected("Tag name cannot be empty");
    auto db = lock_db(state);
    if (!db) return std::unexpected(std::move(db.error()));
    // The prompts' links go through ON DELETE CASCADE.
    if (auto deleted = (*db)->execute("DELETE FROM tags WHERE name = ?1", trimmed); !deleted) {
        return std::unexpected(database_error_text(deleted.error()));
    }
    log::line("=== delete_tag command completed ===");
    return {};
}

}  // namespace qv::commands

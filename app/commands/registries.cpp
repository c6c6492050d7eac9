/*
 * Keeps the tag and category name tables and the prompt columns and links that refer to them. Two
 * shared helpers, list_names and register_name, do the reading and creating for both registries
 * and take their SQL and wording from a constant Registry. The rename commands go through
 * check_rename, which hands back the names together with the held lock. Categories are copied as
 * text into the prompts, so their changes touch two tables in one transaction, whereas tag changes
 * reach the links by foreign key cascades.
 */
#include "app/commands/registries.h"

#include <fmt/format.h>

#include <exception>

#include "app/commands/db_lock.h"
#include "app/commands/kept_reply.h"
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
    // OR IGNORE turns an already registered name into zero changed rows, so saving a second prompt
    // in the same category succeeds.
    auto inserted = db.execute("INSERT OR IGNORE INTO categories (name) VALUES (?1)", name);
    if (!inserted) return std::unexpected(std::move(inserted.error()));
    return {};
}

std::expected<void, db::DbError> set_prompt_tags(db::Database& db, std::string_view prompt_id,
                                                 const std::vector<std::string>& tags) {
    // Old links go first, so a tag missing from the new list ends up unlinked. Its row in tags
    // stays, since only links are deleted here.
    if (auto cleared = db.execute("DELETE FROM prompt_tags WHERE prompt_id = ?1", prompt_id);
        !cleared) {
        return std::unexpected(std::move(cleared.error()));
    }
    for (const auto& tag : tags) {
        std::string_view name = trim_unicode_whitespace(tag);
        if (name.empty()) continue;
        // The name must be in tags before the link is written, because prompt_tags refers to it by
        // foreign key and OR IGNORE does not excuse a foreign key violation.
        if (auto registered = db.execute("INSERT OR IGNORE INTO tags (name) VALUES (?1)", name);
            !registered) {
            return std::unexpected(std::move(registered.error()));
        }
        // Duplicates appear only after trimming: the tags "a", " a " and "" give one link, the
        // second insert being ignored and the third skipped above.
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

// One of the two name registries, with the words its commands print and refuse with.
struct Registry {
    std::string_view noun;    // "tag": command names and log lines
    std::string_view plural;  // "tags"
    std::string_view title;   // "Tag": refusal texts
    // Whole statements are stored because SQL cannot bind a table name as a parameter.
    std::string_view select_all_sql;
    std::string_view insert_sql;
    std::string_view exists_sql;
};

constexpr Registry kTags{
    .noun = "tag",
    .plural = "tags",
    .title = "Tag",
    .select_all_sql = "SELECT name FROM tags ORDER BY name",
    .insert_sql = "INSERT OR IGNORE INTO tags (name) VALUES (?1)",
    .exists_sql = "SELECT EXISTS(SELECT 1 FROM tags WHERE name = ?1)",
};

// The plural is a field of its own because "categories" cannot be formed by adding an s to the
// noun.
constexpr Registry kCategories{
    .noun = "category",
    .plural = "categories",
    .title = "Category",
    .select_all_sql = "SELECT name FROM categories ORDER BY name",
    .insert_sql = "INSERT OR IGNORE INTO categories (name) VALUES (?1)",
    .exists_sql = "SELECT EXISTS(SELECT 1 FROM categories WHERE name = ?1)",
};

// Every name of the registry as a JSON array: preparing fails with "Database error: ", reading
// with "Row error: ", a name that is no valid UTF-8 with the JSON writer's text.
Result<JsonText> list_names(AppState& state, const Caller& caller, const Registry& registry,
                            KeptList list) {
    log::info("=== get_all_{} command called ===", registry.plural);
    auto db = lock_db(state);
    if (!db) return std::unexpected(std::move(db.error()));
    // The lock taken above stays held through this call, so the lambda can use the connection by
    // reference. Its result carries the row count beside the text, since the closing log line
    // needs the count and the text alone would have to be parsed for it.
    auto names = kept_or_read(state, **db, list, caller, [&]() -> Result<KeptReply> {
        auto statement = (*db)->prepare(registry.select_all_sql);
        if (!statement) return std::unexpected(database_error_text(statement.error()));
        auto read = db::collect_rows(*statement, db::name_from_row);
        if (!read) return std::unexpected(fmt::format("Row error: {}", read.error().text()));
        KeptReply reply{.text = {}, .count = read->size()};
        try {
            // Serializing throws when a name is not valid UTF-8; the catch turns that into an
            // ordinary error result, so no exception leaves the command.
            reply.text = std::make_shared<std::string>(to_compact_json(Json(*read)));
        } catch (const std::exception& error) {
            log::info("=== get_all_{} completed with {} {} ===", registry.plural, read->size(),
                      registry.plural);
            // The message is copied into the result's string during the return, while the
            // exception object still exists.
            return std::unexpected(error.what());
        }
        return reply;
    });
    if (!names) return std::unexpected(std::move(names.error()));
    log::info("=== get_all_{} completed with {} {} ===", registry.plural, names->count,
              registry.plural);
    return reply_text(state, std::move(*names));
}

// Leaves the duplicate check to the insert itself instead of querying first, so one statement both
// tests and writes.
Result<void> register_name(const std::string& name, AppState& state, const Registry& registry) {
    log::info("=== create_{} command called with name: {} ===", registry.noun, name);
    std::string_view trimmed = trim_unicode_whitespace(name);
    if (trimmed.empty())
        return std::unexpected(fmt::format("{} name cannot be empty", registry.title));
    auto db = lock_db(state);
    if (!db) return std::unexpected(std::move(db.error()));
    auto inserted = (*db)->execute(registry.insert_sql, trimmed);
    if (!inserted) return std::unexpected(database_error_text(inserted.error()));
    // Zero changed rows means the insert was ignored: with "Work" registered, creating " Work "
    // trims to the same name and is refused here.
    if (*inserted == 0) return std::unexpected(fmt::format("{} already exists", registry.title));
    log::info("=== create_{} command completed ===", registry.noun);
    return {};
}

// A rename that passed the checks both registries make before changing anything: the trimmed
// names, with the db lock held.
struct Rename {
    // Owning the guard keeps the lock from the check to the end of the caller's update, so no
    // other holder of this lock can register the new name in between.
    DbGuard db;
    // Both views point into the strings passed to the command, so a Rename must not outlive those
    // arguments.
    std::string_view from;
    std::string_view to;
};

// Prints the entry line, then refuses "{Title} names cannot be empty" and "New {noun} name already
// exists". nullopt: the names are equal once trimmed, so there is nothing to do.
Result<std::optional<Rename>> check_rename(const std::string& old_name, const std::string& new_name,
                                           AppState& state, const Registry& registry) {
    log::info("=== update_{} command called: {} -> {} ===", registry.noun, old_name, new_name);
    std::string_view from = trim_unicode_whitespace(old_name);
    std::string_view to = trim_unicode_whitespace(new_name);
    if (from.empty() || to.empty()) {
        return std::unexpected(fmt::format("{} names cannot be empty", registry.title));
    }
    // Returns before the lock and any lookup, so renaming "x" to " x " succeeds even when "x" is
    // not registered.
    if (from == to) return std::nullopt;
    auto db = lock_db(state);
    if (!db) return std::unexpected(std::move(db.error()));
    auto taken = (*db)->query_row(
        registry.exists_sql, [](const db::Row& row) { return row.boolean_at(0); }, to);
    if (!taken) return std::unexpected(database_error_text(taken.error()));
    if (*taken) return std::unexpected(fmt::format("New {} name already exists", registry.noun));
    // Moving the guard out passes the lock on; leaving it in the local variable would release it
    // at this return.
    return Rename{.db = std::move(*db), .from = from, .to = to};
}

}  // namespace

Result<JsonText> get_all_tags(AppState& state, const Caller& caller) {
    // The registry and the KeptList value must name the same list, or one list's reply would be
    // kept under the other's key.
    return list_names(state, caller, kTags, KeptList::Tags);
}

Result<JsonText> get_all_categories(AppState& state, const Caller& caller) {
    return list_names(state, caller, kCategories, KeptList::Categories);
}

Result<void> create_category(const std::string& name, AppState& state) {
    return register_name(name, state, kCategories);
}

Result<void> create_tag(const std::string& name, AppState& state) {
    return register_name(name, state, kTags);
}

Result<void> update_category(const std::string& old_name, const std::string& new_name,
                             AppState& state) {
    auto checked = check_rename(old_name, new_name, state, kCategories);
    if (!checked) return std::unexpected(std::move(checked.error()));
    if (!*checked) return {};
    // These names refer into `checked`, which therefore has to live until the command returns; it
    // also holds the lock.
    auto& [db, from, to] = **checked;

    // The lambda bounds the transaction's lifetime: it has ended, committed or not, before the
    // outcome is turned into an error text or logged.
    auto rename = [&]() -> std::expected<std::int64_t, db::DbError> {
        auto transaction = db::Transaction::begin(*db);
        if (!transaction) return std::unexpected(std::move(transaction.error()));
        // The changed row count is not examined, so an unregistered old name goes on to the
        // prompts update.
        if (auto renamed = db->execute("UPDATE categories SET name = ?1 WHERE name = ?2", to, from);
            !renamed) {
            return std::unexpected(std::move(renamed.error()));
        }
        auto prompts =
            db->execute("UPDATE prompts SET category = ?1 WHERE category = ?2", to, from);
        if (!prompts) return prompts;
        // The prompt count is handed back only once the commit has succeeded, so the log never
        // reports renames that were not stored.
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
    auto checked = check_rename(old_name, new_name, state, kTags);
    if (!checked) return std::unexpected(std::move(checked.error()));
    if (!*checked) return {};
    auto& [db, from, to] = **checked;
    // The prompts' links follow through ON UPDATE CASCADE.
    auto renamed = db->execute("UPDATE tags SET name = ?1 WHERE name = ?2", to, from);
    if (!renamed) return std::unexpected(database_error_text(renamed.error()));
    // Zero rows can only mean that no tag has the old name, as a taken new name was already
    // refused by check_rename.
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

    // Same shape as the rename: both statements take effect together, and the result is the number
    // of prompts cleared, not of categories deleted. Deleting "Work" used by 3 prompts yields 3.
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
        // Without this commit the cleared prompts and the deleted name would both be undone.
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

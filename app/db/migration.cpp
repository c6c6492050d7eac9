/*
 * Rewrites an older prompts table in place, either by adding a per-prompt version counter or by
 * moving tags and category names into registry and link tables. Each entry point opens its own
 * Transaction and returns early on an error, so commit is reached only after the statements before
 * it succeeded. The v1 path loads the legacy rows into memory, passes them through migrate_row,
 * then deletes the hidden ones and drops the old column. The registry and link tables must already
 * exist; prepare_library runs the schema batch first.
 */
#include "app/db/migration.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/db/row_forms.h"
#include "app/db/transaction.h"
#include "base/log.h"
#include "base/unicode.h"

namespace qv::db {
namespace {

constexpr std::string_view kHiddenTagPrefix = "_temp_tag_";
constexpr std::string_view kHiddenCategoryPrefix = "_temp_category_";

// The title alone decides, and the prefix must stand at its very start: "_temp_tag_x" is hidden,
// "my _temp_tag_x" is an ordinary prompt.
bool is_hidden_registry_row(const LegacyPromptRow& row) {
    return row.title.starts_with(kHiddenTagPrefix) || row.title.starts_with(kHiddenCategoryPrefix);
}

std::expected<void, DbError> migrate_row(Database& db, const LegacyPromptRow& row, bool hidden) {
    if (row.category) {
        const std::string_view name = trim_unicode_whitespace(*row.category);
        if (!name.empty()) {
            auto inserted = db.execute("INSERT OR IGNORE INTO categories (name) VALUES (?1)", name);
            if (!inserted) return std::unexpected(std::move(inserted.error()));
        }
    }
    // NULL, or anything but a JSON array of strings, is no tags.
    const std::vector<std::string> tags =
        row.tags ? tags_from_json_text(*row.tags) : std::vector<std::string>{};
    // A list such as ["a", " a ", ""] leaves one registry row and one link: the second name trims
    // to a duplicate that OR IGNORE passes over, and the blank one is skipped. The registry insert
    // comes before the link because prompt_tags.tag_name references tags(name) and foreign keys
    // are switched on.
    for (const std::string& tag : tags) {
        const std::string_view name = trim_unicode_whitespace(tag);
        if (name.empty()) continue;
        auto registered = db.execute("INSERT OR IGNORE INTO tags (name) VALUES (?1)", name);
        if (!registered) return std::unexpected(std::move(registered.error()));
        // A hidden row still registers its names, but it is deleted later, so a link to it would
        // be of no use.
        if (hidden) continue;
        auto linked =
            db.execute("INSERT OR IGNORE INTO prompt_tags (prompt_id, tag_name) VALUES (?1, ?2)",
                       row.id, name);
        if (!linked) return std::unexpected(std::move(linked.error()));
    }
    return {};
}

}  // namespace

std::expected<void, DbError> add_version_seq(Database& db) {
    auto transaction = Transaction::begin(db);
    if (!transaction) return std::unexpected(std::move(transaction.error()));
    // SQLite accepts a new NOT NULL column only with a non-null default, so existing prompts start
    // at 0. A prompt with versions 1, 2 and 5 is then raised to 5; one without versions keeps 0,
    // because the EXISTS filter spares it a NULL from MAX.
    if (auto added = db.execute_batch(
            "ALTER TABLE prompts ADD COLUMN version_seq INTEGER NOT NULL DEFAULT 0;");
        !added) {
        return added;
    }
    // Without this a prompt that already has versions would hand out 1, 2, ... again and fail on
    // the UNIQUE (prompt_id, version_number) constraint.
    if (auto raised = db.execute(
            "UPDATE prompts SET version_seq = (SELECT MAX(v.version_number) FROM prompt_versions v "
            "WHERE v.prompt_id = prompts.id) "
            "WHERE EXISTS (SELECT 1 FROM prompt_versions v WHERE v.prompt_id = prompts.id)");
        !raised) {
        return std::unexpected(std::move(raised.error()));
    }
    return transaction->commit();
}

std::expected<void, DbError> migrate_to_v1(Database& db) {
    auto transaction = Transaction::begin(db);
    if (!transaction) return std::unexpected(std::move(transaction.error()));

    // The rows are copied out and the statement leaves scope before any write, so no read of
    // prompts is under way while the table is changed.
    std::vector<LegacyPromptRow> rows;
    {
        auto statement = db.prepare("SELECT id, title, category, tags FROM prompts");
        if (!statement) return std::unexpected(std::move(statement.error()));
        auto read = collect_rows(*statement, legacy_row_from_row);
        if (!read) return std::unexpected(std::move(read.error()));
        rows = std::move(*read);
    }

    std::vector<std::string> hidden_ids;
    for (const LegacyPromptRow& row : rows) {
        const bool hidden = is_hidden_registry_row(row);
        if (auto migrated = migrate_row(db, row, hidden); !migrated) return migrated;
        if (hidden) hidden_ids.push_back(row.id);
    }
    for (const std::string& id : hidden_ids) {
        auto deleted = db.execute("DELETE FROM prompts WHERE id = ?1", id);
        if (!deleted) return std::unexpected(std::move(deleted.error()));
    }
    log::info("Removed {} hidden registry rows", hidden_ids.size());

    // The drop waits until the tags have been carried over. It also marks the work as done: if
    // setting user_version fails afterwards, the next start finds no tags column and skips this
    // migration.
    if (auto dropped = db.execute_batch("ALTER TABLE prompts DROP COLUMN tags;"); !dropped) {
        return dropped;
    }
    return transaction->commit();
}

}  // namespace qv::db

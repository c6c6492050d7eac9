/*
 * Keeps, lists, restores and deletes earlier states of prompts in prompt_versions. A restore reads
 * the prompt and the chosen version inside one transaction, snapshots the prompt if the two
 * differ, then writes the version's values over it and commits. The snapshot helper neither locks
 * nor commits, so it must run inside a transaction its caller has opened. Pages are notified only
 * after a successful restore; listing and deleting send nothing.
 */
#include "app/commands/versions.h"

#include <fmt/format.h>

#include <algorithm>

#include "app/commands/db_lock.h"
#include "app/commands/notify.h"
#include "app/commands/prompts.h"
#include "app/commands/registries.h"
#include "app/db/row_forms.h"
#include "app/db/transaction.h"
#include "base/json.h"
#include "base/time_text.h"

namespace qv::commands {
namespace {

// The tags as a JSON array on one line, such as ["a","b"]. If serialising throws, the version is
// stored with an empty array, so the save or restore that needs the snapshot still goes ahead.
std::string tags_json_text(const std::vector<std::string>& tags) {
    try {
        return to_compact_json(Json(tags));
    } catch (const std::exception&) {
        return "[]";
    }
}

// Shared by both version queries, whose rows go to db::version_from_row; a change to the columns
// has to suit that reader too. The closing newline separates created_at from the FROM that each
// query appends.
constexpr std::string_view kVersionColumns =
    "SELECT id, prompt_id, version_number, title, content, category, tags, created_at\n";

// The version `version_id` of prompt `prompt_id`: preparing fails with "Database error: ",
// anything after it (no such version for this prompt included) with "Version not found: ".
Result<PromptVersion> read_version(db::Database& db, std::int64_t version_id,
                                   const std::string& prompt_id) {
    // Matching both ids keeps a version of one prompt from being restored into another: such a
    // pair finds no row and ends as "Version not found: Query returned no rows".
    auto statement = db.prepare(
        fmt::format("{}FROM prompt_versions WHERE id = ?1 AND prompt_id = ?2", kVersionColumns));
    if (!statement) return std::unexpected(database_error_text(statement.error()));
    auto not_found = [](const db::DbError& error) {
        return std::unexpected(fmt::format("Version not found: {}", error.text()));
    };
    if (auto bound = statement->bind_all(version_id, prompt_id); !bound) {
        return not_found(bound.error());
    }
    auto version = db::read_one_row(*statement, db::version_from_row);
    if (!version) return not_found(version.error());
    return std::move(*version);
}

// Whether restoring `version` would leave `current` as it is (tags compared as sorted lists).
bool same_state(const Prompt& current, const PromptVersion& version) {
    // Sorting makes tag order irrelevant, so ["b","a"] equals ["a","b"]. Duplicates still count:
    // ["a","a"] differs from ["a"].
    return current.title == version.title && current.content == version.content &&
           current.category == version.category &&
           sorted_tags(current.tags) == sorted_tags(version.tags);
}

}  // namespace

std::expected<void, db::DbError> snapshot_prompt_version(db::Database& db, const Prompt& current) {
    // The counter is raised before it is read, so a prompt at 6 gets version 7. Taking the number
    // from the prompt and not from the highest stored version means that deleting version 7 still
    // makes the next one 8. An unknown prompt id passes the UPDATE without error and fails at the
    // SELECT below, which finds no row.
    if (auto raised = db.execute("UPDATE prompts SET version_seq = version_seq + 1 WHERE id = ?1",
                                 current.id);
        !raised) {
        return std::unexpected(std::move(raised.error()));
    }
    auto number = db.query_row(
        "SELECT version_seq FROM prompts WHERE id = ?1",
        [](const db::Row& row) { return row.integer_at(0); }, current.id);
    if (!number) return std::unexpected(std::move(number.error()));

    // The version's created_at is the prompt's updated_at: the time this state was saved, not the
    // time it was replaced.
    if (auto inserted = db.execute(
            "INSERT INTO prompt_versions (prompt_id, version_number, title, content, category, "
            "tags, created_at)\n"
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
            current.id, *number, current.title, current.content, current.category,
            tags_json_text(current.tags), to_stored_time_text(current.updated_at));
        !inserted) {
        return std::unexpected(std::move(inserted.error()));
    }
    // Runs after the insert, so the new version counts towards the limit. With versions 1 to 51
    // stored, the subquery picks 51 down to 2 and version 1 is deleted. It counts rows, not
    // numbers, so gaps left by deleted versions do not shorten the history.
    if (auto pruned =
            db.execute("DELETE FROM prompt_versions\n"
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

Result<std::vector<PromptVersion>> list_prompt_versions(const std::string& prompt_id,
                                                        AppState& state) {
    auto db = lock_db(state);
    if (!db) return std::unexpected(std::move(db.error()));
    auto statement = (*db)->prepare(
        fmt::format("{}FROM prompt_versions WHERE prompt_id = ?1 ORDER BY version_number DESC",
                    kVersionColumns));
    if (!statement) return std::unexpected(database_error_text(statement.error()));
    if (auto bound = statement->bind(1, prompt_id); !bound) {
        return std::unexpected(database_error_text(bound.error()));
    }
    auto versions = db::collect_rows(*statement, db::version_from_row);
    if (!versions) return std::unexpected(database_error_text(versions.error()));
    return std::move(*versions);
}

Result<Prompt> restore_prompt_version(const std::string& prompt_id, std::int64_t version_id,
                                      AppState& state, shell::App& app) {
    auto db = lock_db(state);
    if (!db) return std::unexpected(std::move(db.error()));
    // Taken once, so that the stored row and the returned Prompt carry the same instant.
    const UtcTime now = now_utc();
    // The kept version and the restored row are computed from what is read here.
    auto transaction = db::Transaction::begin_immediate(**db);
    // An immediate transaction takes SQLite's write lock before the first read, so no other
    // connection can change the prompt between these reads and the commit.
    if (!transaction) return std::unexpected(database_error_text(transaction.error()));
    auto current = read_prompt(**db, prompt_id);
    if (!current) return std::unexpected(std::move(current.error()));
    auto version = read_version(**db, version_id, prompt_id);
    if (!version) return std::unexpected(std::move(version.error()));

    // Gathers the writing steps so that each failure leaves through one place and gets the same
    // "Database error: " prefix. The commit comes last; an error in an earlier step returns before
    // it is reached.
    auto write = [&]() -> std::expected<void, db::DbError> {
        // Restoring the state the prompt already has would otherwise add a copy of it to the
        // history and could push out the oldest version.
        if (!same_state(*current, *version)) {
            if (auto kept = snapshot_prompt_version(**db, *current); !kept) return kept;
        }
        auto updated = (*db)->execute(
            "UPDATE prompts\n"
            "SET title = ?1, content = ?2, category = ?3, updated_at = ?4\n"
            "WHERE id = ?5",
            version->title, version->content, version->category, to_stored_time_text(now),
            prompt_id);
        if (!updated) return std::unexpected(std::move(updated.error()));
        if (auto step = ensure_category(**db, version->category); !step) return step;
        if (auto step = set_prompt_tags(**db, prompt_id, version->tags); !step) return step;
        return transaction->commit();
    };
    if (auto written = write(); !written) {
        return std::unexpected(database_error_text(written.error()));
    }
    // Placed after the commit, so that a failed restore announces nothing.
    notify_data_changed(app);
    // Put together from the values just written instead of a second read; favourite, usage count
    // and creation time come from `current`, because the UPDATE leaves them alone.
    return Prompt{prompt_id,
                  version->title,
                  version->content,
                  version->category,
                  version->tags,
                  current->favorite,
                  current->usage_count,
                  current->created_at,
                  now};
}

Result<void> delete_prompt_version(std::int64_t version_id, AppState& state) {
    auto db = lock_db(state);
    if (!db) return std::unexpected(std::move(db.error()));
    if (auto deleted = (*db)->execute("DELETE FROM prompt_versions WHERE id = ?1", version_id);
        !deleted) {
        return std::unexpected(database_error_text(deleted.error()));
    }
    return {};
}

}  // namespace qv::commands

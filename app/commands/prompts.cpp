/*
 * Carries out the prompt commands against the library database, from first seeding to export.
 * Commands take the database lock first and hold it until they return. Lists go through
 * write_prompts_tagged, which steps a query straight into JSON text; write_library adds the
 * one-pass tag table for reads of the whole library. Create, update and toggle group their
 * statements in a transaction and send their event after the commit, so a page that reloads on it
 * finds the new data. Errors travel as finished texts whose prefix names the stage that failed.
 */
#include "app/commands/prompts.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <optional>

#include "app/commands/db_lock.h"
#include "app/commands/kept_reply.h"
#include "app/commands/notify.h"
#include "app/commands/prompt_list_writer.h"
#include "app/commands/prompt_tag_table.h"
#include "app/commands/registries.h"
#include "app/commands/sample_prompts.h"
#include "app/commands/versions.h"
#include "app/db/row_forms.h"
#include "app/db/transaction.h"
#include "base/log.h"
#include "base/time_text.h"
#include "base/unicode.h"
#include "base/uuid.h"

namespace qv::commands {
namespace {

constexpr std::string_view kListTail = " FROM prompts p ORDER BY p.updated_at DESC";
// A whole read maps every page of the library file, and they stay resident in the program. Mapped
// again, each costs a fault on the next read: 4 ms more on a 6 MB library here, 45 ms on 60 MB.
// A library whose listing is at least this long is let go after each whole read; a smaller one
// stays mapped, its few megabytes being worth the faster reload.
constexpr std::size_t kReleasedListMinBytes = 16 * 1024 * 1024;

// The tail is joined on without a separator, so it must begin with a space, as kListTail does.
std::string prompt_query(std::string_view tail) {
    return fmt::format("SELECT {}{}", db::PROMPT_COLUMNS, tail);
}

std::string row_error_text(const db::DbError& error) {
    return fmt::format("Row error: {}", error.text());
}

std::string prompt_not_found_text(const db::DbError& error) {
    return fmt::format("Prompt not found: {}", error.text());
}

// Preparing or binding fails with "Database error: ", stepping or reading a row with "Row error: ".
// With `tag_table`, `sql` selects PROMPT_COLUMNS_TAGS_APART and the tags come from the table.
template <typename... P>
Result<PromptListText> write_prompts_tagged(db::Database& db, PromptListLayout layout,
                                            const PromptTagTable* tag_table,
                                            std::size_t expected_bytes, std::string_view sql,
                                            const P&... params) {
    // The statement lives until the list is complete, since the rows are stepped and written
    // inside write_prompt_list.
    auto statement = db.prepare(sql);
    if (!statement) return std::unexpected(database_error_text(statement.error()));
    if (auto bound = statement->bind_all(params...); !bound) {
        return std::unexpected(database_error_text(bound.error()));
    }
    auto list = write_prompt_list(*statement, layout, tag_table, expected_bytes);
    if (!list) return std::unexpected(row_error_text(list.error()));
    return std::move(*list);
}

// For queries that return part of the library: tags come from the per-row subquery, and the
// expected size 0 makes the writer gather the text in blocks.
template <typename... P>
Result<PromptListText> write_prompts(db::Database& db, PromptListLayout layout,
                                     std::string_view sql, const P&... params) {
    return write_prompts_tagged(db, layout, nullptr, 0, sql, params...);
}

// The whole library, newest change first. Its tags are read in one pass beside the prompts, in
// one read transaction so that both see the same library; where that table cannot stand in for
// the per-row tag subquery, or cannot be read, the subquery lists them and reports any failure.
// `expected_bytes` as for write_prompt_list. The pages of a large library that the read mapped are
// let go after it.
Result<PromptListText> write_library(db::Database& db, PromptListLayout layout,
                                     std::size_t expected_bytes = 0) {
    // Passes the result through unchanged. The length of the JSON text stands for the size of the
    // library: at 16777216 bytes or more the mapped pages are released, and a failed read releases
    // nothing.
    auto let_go = [&](Result<PromptListText> list) {
        if (list && list->json.size() >= kReleasedListMinBytes) db.release_mapped_pages();
        return list;
    };
    // The way back from each obstacle below. It runs the query whose columns include the tags, so
    // it needs neither the table nor a transaction of its own: a single SQLite statement sees one
    // state of the library throughout.
    auto by_subquery = [&] {
        return let_go(
            write_prompts_tagged(db, layout, nullptr, expected_bytes, prompt_query(kListTail)));
    };
    std::optional<db::Transaction> reading;
    // SQLite does not nest BEGIN. When a transaction is already open, it gives both reads the same
    // view, and ending it is left to whoever began it.
    if (!db.in_transaction()) {
        auto begun = db::Transaction::begin(db);
        if (!begun) return by_subquery();
        reading.emplace(std::move(*begun));
    }
    auto table = PromptTagTable::read(db);
    // Two cases lead here: the table could not be read, or it was read and declined because of a
    // tag it cannot represent. The error of the first is dropped, as the subquery meets any
    // lasting failure itself and reports it in the usual form.
    if (!table || !*table) return by_subquery();
    auto list =
        write_prompts_tagged(db, layout, &**table, expected_bytes,
                             fmt::format("SELECT {}{}", db::PROMPT_COLUMNS_TAGS_APART, kListTail));
    // Only read: the listing stands even should ending the transaction fail.
    if (reading) (void)reading->commit();
    // The release comes after the commit, once the read transaction begun here has been asked to
    // end.
    return let_go(std::move(list));
}

}  // namespace

// The prompt `id` for a change: preparing fails with "Database error: ", anything after it
// (a missing row included) with "Prompt not found: ". The statement is finalised on return.
Result<Prompt> read_prompt(db::Database& db, const std::string& id) {
    auto statement = db.prepare(prompt_query(" FROM prompts p WHERE p.id = ?1"));
    if (!statement) return std::unexpected(database_error_text(statement.error()));
    if (auto bound = statement->bind(1, id); !bound) {
        return std::unexpected(prompt_not_found_text(bound.error()));
    }
    // The row is read through prompt_from_row, so the caller gets a full record it can alter,
    // unlike the list commands, which write JSON without building one.
    auto prompt = db::read_one_row(*statement, db::prompt_from_row);
    if (!prompt) return std::unexpected(prompt_not_found_text(prompt.error()));
    return std::move(*prompt);
}

namespace {

// Brings an unsigned count into SQLite's signed range. 25 stays 25, while 18446744073709551615
// becomes 9223372036854775807; a plain cast would make it -1, which SQLite takes as no limit at
// all when used for LIMIT.
std::int64_t capped(std::uint64_t value) {
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(std::min(value, largest));
}

// Prints the message of a failed init_app as "ERROR: {}" and returns it.
std::unexpected<std::string> init_failure(std::string message) {
    log::info("ERROR: {}", message);
    return std::unexpected(std::move(message));
}

// Fills an empty library; init_app calls it with the lock held. The single commit follows the last
// sample, so a failure on the way returns with none of them committed, and the next init_app does
// not mistake a partial set for a filled library.
Result<void> seed_sample_prompts(db::Database& db) {
    log::line("Database is empty, adding sample prompts...");
    auto transaction = db::Transaction::begin(db);
    if (!transaction) {
        return init_failure(fmt::format("Failed to start transaction for sample inserts: {}",
                                        transaction.error().text()));
    }
    const auto& samples = sample_prompts();
    std::size_t number = 0;
    for (const auto& sample : samples) {
        log::info("Inserting sample prompt {}/{}: {}", ++number, samples.size(), sample.title);
        std::string id = uuid_v4();
        // One text serves both time columns, so a fresh sample counts as unchanged since its
        // creation.
        std::string now = to_stored_time_text(now_utc());
        std::vector<std::string> tags(sample.tags.begin(), sample.tags.end());
        std::optional<std::string> category{std::string(sample.category)};
        auto inserted = db.execute(
            "INSERT INTO prompts (id, title, content, category, favorite, usage_count, "
            "created_at, updated_at)\n"
            "VALUES (?1, ?2, ?3, ?4, 0, 0, ?5, ?6)",
            id, sample.title, sample.content, category, now, now);
        // Holds the outcome of whichever of the three writes ran last. A failed insert skips the
        // other two and a failed category skips the tags, so a single check below reports the
        // first failure with the sample's title.
        std::expected<void, db::DbError> step;
        if (!inserted) {
            step = std::unexpected(std::move(inserted.error()));
        } else if (step = ensure_category(db, category); step) {
            step = set_prompt_tags(db, id, tags);
        }
        if (!step) {
            return init_failure(fmt::format("Failed to insert sample prompt '{}': {}", sample.title,
                                            step.error().text()));
        }
    }
    if (auto committed = transaction->commit(); !committed) {
        return init_failure(fmt::format("Failed to commit transaction for sample inserts: {}",
                                        committed.error().text()));
    }
    log::info("SUCCESS: Database initialized with {} sample prompts.", samples.size());
    return {};
}

}  // namespace

// Builds a pattern that finds the query as literal text anywhere in a column. The input 50%_a
// becomes %50\%\_a%, and an empty query becomes %%, which matches every text. The backslash works
// only together with the ESCAPE clause in search_prompts. Going byte by byte is fine for UTF-8,
// where these three ASCII characters cannot occur inside a longer sequence.
std::string escape_like_pattern(std::string_view query) {
    std::string pattern = "%";
    for (char c : query) {
        if (c == '\\' || c == '%' || c == '_') pattern += '\\';
        pattern += c;
    }
    pattern += '%';
    return pattern;
}

// Safe to call again: samples are added only when the table has no rows. The lock is held from the
// count through the seeding, so another command of this program that takes it cannot add a prompt
// in between.
Result<void> init_app(AppState& state) {
    log::line("=== init_app command called ===");
    log::line("Acquiring database lock...");
    auto db = lock_db(state);
    if (!db) return init_failure(std::move(db.error()));
    log::line("Database lock acquired successfully");
    log::line("Checking prompts count...");
    auto count = (*db)->query_row("SELECT COUNT(*) FROM prompts",
                                  [](const db::Row& row) { return row.integer_at(0); });
    if (!count) return init_failure(database_error_text(count.error()));
    log::info("Found {} prompts in database", *count);
    if (*count != 0) {
        log::info("SUCCESS: Database initialized successfully. Found {} prompts.", *count);
    } else if (auto seeded = seed_sample_prompts(**db); !seeded) {
        // Returned as it is, because seed_sample_prompts has already printed the message and given
        // it its prefix.
        return seeded;
    }
    log::line("=== init_app command completed ===");
    return {};
}

// Gives the bare number, 0 for an empty library, and unlike init_app leaves the library as it
// found it.
Result<std::int64_t> count_prompts(AppState& state) {
    auto db = lock_db(state);
    if (!db) return std::unexpected(std::move(db.error()));
    auto count = (*db)->query_row("SELECT COUNT(*) FROM prompts",
                                  [](const db::Row& row) { return row.integer_at(0); });
    if (!count) return std::unexpected(database_error_text(count.error()));
    return *count;
}

namespace {

// The size a fresh read of the prompt list is likely to need: the last one's, where replies are
// kept (0 otherwise).
std::size_t expected_list_bytes(const AppState& state) {
    // A result of 0 leads the writer to its block-wise path; any other value makes it reserve one
    // string of about that size in advance.
    return state.kept_replies ? state.kept_replies->last_bytes(KeptList::Prompts) : 0;
}

}  // namespace

// Reads the list in the form in which it is kept. Both keep_prompt_list and list_prompts use it,
// so a list prepared early has the same layout as one read on demand. The text is moved into the
// shared string, not copied.
Result<KeptReply> read_prompt_list(db::Database& db, std::size_t expected_bytes) {
    auto written = write_library(db, PromptListLayout::Compact, expected_bytes);
    if (!written) return std::unexpected(std::move(written.error()));
    return KeptReply{std::make_shared<std::string>(std::move(written->json)), written->count};
}

// Prepares the list before a page asks for it. It returns nothing, so a failure here goes
// unreported; list_prompts does its own reading when needed and returns its own error.
void keep_prompt_list(AppState& state) {
    if (!state.kept_replies) return;
    auto db = state.db->lock();
    // A lock that cannot be had just ends the attempt, since the list is only being prepared.
    if (!db) return;
    keep_unless_kept(state, **db, KeptList::Prompts,
                     [&] { return read_prompt_list(**db, expected_list_bytes(state)); });
}

// The caller is handed on to kept_or_read with the tag of the reply its page says it holds. The
// reading lambda uses the database locked here, so it must run before this function returns.
Result<JsonText> list_prompts(AppState& state, const Caller& caller) {
    log::line("=== list_prompts command called ===");
    auto db = lock_db(state);
    if (!db) return std::unexpected(std::move(db.error()));
    auto list = kept_or_read(state, **db, KeptList::Prompts, caller,
                             [&] { return read_prompt_list(**db, expected_list_bytes(state)); });
    if (!list) return std::unexpected(std::move(list.error()));
    // Logged before the next line moves the list away.
    log::info("=== list_prompts completed with {} prompts ===", list->count);
    return reply_text(state, std::move(*list));
}

// Pages are read afresh on each call and returned as plain text with no shared string. With limit
// 20 and offset 40 the reply holds the 41st to 60th prompts in order of latest change, or [] when
// there are fewer than 41.
Result<JsonText> list_prompts_paginated(std::optional<std::uint64_t> limit,
                                        std::optional<std::uint64_t> offset, AppState& state) {
    std::uint64_t page_limit = limit.value_or(kDefaultPageLimit);
    std::uint64_t page_offset = offset.value_or(kDefaultPageOffset);
    log::info("=== list_prompts_paginated command called with limit: {}, offset: {} ===",
              page_limit, page_offset);
    auto db = lock_db(state);
    if (!db) return std::unexpected(std::move(db.error()));
    // Above the signed range SQLite would see a negative offset (read as 0) rather than one past
    // the end; capping keeps "past the end" empty.
    auto list = write_prompts(**db, PromptListLayout::Compact,
                              prompt_query(fmt::format("{} LIMIT ?1 OFFSET ?2", kListTail)),
                              capped(page_limit), capped(page_offset));
    if (!list) return std::unexpected(std::move(list.error()));
    log::info("=== list_prompts_paginated completed with {} prompts ===", list->count);
    return JsonText{.text = std::move(list->json), .shared = {}};
}

// The pattern is bound once and used for both columns through ?1. The doubled backslash in the C++
// literal reaches SQLite as the single escape character that escape_like_pattern writes.
Result<JsonText> search_prompts(const std::string& query, AppState& state) {
    auto db = lock_db(state);
    if (!db) return std::unexpected(std::move(db.error()));
    auto list =
        write_prompts(**db, PromptListLayout::Compact,
                      prompt_query(" FROM prompts p WHERE (p.title LIKE ?1 ESCAPE '\\' OR "
                                   "p.content LIKE ?1 ESCAPE '\\') ORDER BY p.updated_at DESC"),
                      escape_like_pattern(query));
    if (!list) return std::unexpected(std::move(list.error()));
    return JsonText{.text = std::move(list->json), .shared = {}};
}

// The returned prompt is the record built here, not one read back, so its fields must match what
// the INSERT stores: favorite false and usage count 0.
Result<Prompt> create_prompt(const CreatePromptRequest& request, AppState& state, shell::App& app) {
    auto db = lock_db(state);
    if (!db) return std::unexpected(std::move(db.error()));
    Prompt prompt{uuid_v4(),
                  request.title,
                  request.content,
                  request.category,
                  request.tags,
                  false,
                  0,
                  now_utc(),
                  {}};
    // Copied rather than taken from a second clock reading, so both times are equal.
    prompt.updated_at = prompt.created_at;
    std::string now = to_stored_time_text(prompt.created_at);

    // Gathers the writes so that a failure of any of them leaves by one path and gets the same
    // prefix. The transaction is local to the lambda and thus gone before the event is sent.
    auto write = [&]() -> std::expected<void, db::DbError> {
        auto transaction = db::Transaction::begin(**db);
        if (!transaction) return std::unexpected(std::move(transaction.error()));
        auto inserted = (*db)->execute(
            "INSERT INTO prompts (id, title, content, category, favorite, usage_count, "
            "created_at, updated_at)\n"
            "VALUES (?1, ?2, ?3, ?4, FALSE, 0, ?5, ?6)",
            prompt.id, prompt.title, prompt.content, prompt.category, now, now);
        if (!inserted) return std::unexpected(std::move(inserted.error()));
        if (auto step = ensure_category(**db, prompt.category); !step) return step;
        // Follows the insert of the prompt, because the tag rows refer to it by its id.
        if (auto step = set_prompt_tags(**db, prompt.id, prompt.tags); !step) return step;
        return transaction->commit();
    };
    if (auto written = write(); !written) {
        return std::unexpected(database_error_text(written.error()));
    }
    notify_data_changed(app);
    return prompt;
}

// Reads the prompt, lays the given fields over it and writes the result back in one transaction.
// Fields the request leaves out keep their stored values, and the merged record is returned
// without another read.
Result<Prompt> update_prompt(const std::string& id, const UpdatePromptRequest& request,
                             AppState& state, shell::App& app) {
    auto db = lock_db(state);
    if (!db) return std::unexpected(std::move(db.error()));
    UtcTime now = now_utc();

    // The merge below is written back whole, so the row must not change between reading and
    // writing it: another process (qv-call) may write the same library.
    auto transaction = db::Transaction::begin_immediate(**db);
    if (!transaction) return std::unexpected(database_error_text(transaction.error()));
    auto current = read_prompt(**db, id);
    // Passed on without a further prefix, as read_prompt has already chosen between its two.
    if (!current) return std::unexpected(std::move(current.error()));

    // A copy, because the untouched current is needed below to detect a change and to keep as the
    // earlier version.
    Prompt merged = *current;
    merged.id = id;
    if (request.title) merged.title = *request.title;
    if (request.content) merged.content = *request.content;
    switch (request.category.kind) {
        case CategoryChange::Kind::NotGiven:
            break;
        case CategoryChange::Kind::Cleared:
            merged.category.reset();
            break;
        case CategoryChange::Kind::Set:
            // Trimming only decides whether anything is left. A category of blanks clears the
            // field, while " Work " is stored with its spaces.
            if (trim_unicode_whitespace(request.category.text).empty()) {
                merged.category.reset();
            } else {
                merged.category = request.category.text;
            }
            break;
    }
    if (request.tags) merged.tags = *request.tags;
    if (request.favorite) merged.favorite = *request.favorite;
    merged.updated_at = now;
    // Only title and content count towards a new version. Changing just the tags, the category or
    // the favorite mark, or sending the same title again, keeps none.
    bool changed = merged.title != current->title || merged.content != current->content;

    auto write = [&]() -> std::expected<void, db::DbError> {
        if (changed) {
            // Stores the text as it was before this update, in the same transaction, so the
            // version and the update are committed together.
            if (auto kept = snapshot_prompt_version(**db, *current); !kept) return kept;
        }
        // Leaves usage_count and created_at out, so an edit does not disturb them.
        auto updated = (*db)->execute(
            "UPDATE prompts\n"
            "SET title = ?1, content = ?2, category = ?3, favorite = ?4, updated_at = ?5\n"
            "WHERE id = ?6",
            merged.title, merged.content, merged.category, merged.favorite,
            to_stored_time_text(now), id);
        if (!updated) return std::unexpected(std::move(updated.error()));
        if (auto step = ensure_category(**db, merged.category); !step) return step;
        // Runs even when the request names no tags; merged then carries the tags just read, and
        // the same set is written again.
        if (auto step = set_prompt_tags(**db, id, merged.tags); !step) return step;
        return transaction->commit();
    };
    if (auto written = write(); !written) {
        return std::unexpected(database_error_text(written.error()));
    }
    notify_data_changed(app);
    return merged;
}

// A single statement needs no explicit transaction. An id without a row deletes nothing, which SQL
// does not treat as an error, so the command still succeeds and sends the event.
Result<void> delete_prompt(const std::string& id, AppState& state, shell::App& app) {
    auto db = lock_db(state);
    if (!db) return std::unexpected(std::move(db.error()));
    if (auto deleted = (*db)->execute("DELETE FROM prompts WHERE id = ?1", id); !deleted) {
        return std::unexpected(database_error_text(deleted.error()));
    }
    notify_palette_data_changed(app,
                                "🔄 Sending prompts-data-changed event to palette after delete");
    return {};
}

// Returns the new state, so the page need not read the prompt again. The event goes to the palette
// alone, unlike create and update, which tell both windows.
Result<bool> toggle_favorite(const std::string& id, AppState& state, shell::App& app) {
    auto db = lock_db(state);
    if (!db) return std::unexpected(std::move(db.error()));
    // Another process could toggle between the read and the write, and one toggle would be lost.
    auto transaction = db::Transaction::begin_immediate(**db);
    if (!transaction) return std::unexpected(database_error_text(transaction.error()));
    auto favorite = (*db)->query_row(
        "SELECT favorite FROM prompts WHERE id = ?1",
        [](const db::Row& row) { return row.boolean("favorite"); }, id);
    // A missing row surfaces here as the failure of the query, which is why this stage says the
    // prompt was not found and the later ones speak of the database.
    if (!favorite) return std::unexpected(prompt_not_found_text(favorite.error()));
    bool new_state = !*favorite;
    // Setting updated_at as well moves the prompt to the front of lists sorted by latest change.
    if (auto updated =
            (*db)->execute("UPDATE prompts SET favorite = ?1, updated_at = ?2 WHERE id = ?3",
                           new_state, to_stored_time_text(now_utc()), id);
        !updated) {
        return std::unexpected(database_error_text(updated.error()));
    }
    if (auto committed = transaction->commit(); !committed) {
        return std::unexpected(database_error_text(committed.error()));
    }
    notify_palette_data_changed(
        app, "🔄 Sending prompts-data-changed event to palette after toggle favorite");
    return new_state;
}

// The addition happens inside the UPDATE, so no earlier read can go stale and no explicit
// transaction is needed, in contrast to toggle_favorite. An unknown id changes no row and still
// succeeds. No event is sent for a mere use.
Result<void> increment_usage_count(const std::string& id, AppState& state) {
    auto db = lock_db(state);
    if (!db) return std::unexpected(std::move(db.error()));
    if (auto updated = (*db)->execute(
            "UPDATE prompts SET usage_count = usage_count + 1, updated_at = ?1 WHERE id = ?2",
            to_stored_time_text(now_utc()), id);
        !updated) {
        return std::unexpected(database_error_text(updated.error()));
    }
    return {};
}

// Exports through the same whole-library reading as the list command, so the order and the
// handling of tags agree and only the layout differs. No expected size is given, and the text is
// therefore gathered in blocks.
Result<std::string> export_prompts_json(AppState& state) {
    auto db = lock_db(state);
    if (!db) return std::unexpected(std::move(db.error()));
    // The document is written directly, so no JSON writer can fail here.
    auto list = write_library(**db, PromptListLayout::Indented);
    if (!list) return std::unexpected(std::move(list.error()));
    return std::move(list->json);
}

}  // namespace qv::commands

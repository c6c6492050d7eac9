#pragma once
// The prompt commands. Each holds AppState's db lock from its first database step to its return
// (notifications included); a write of several statements runs in one deferred transaction that
// is rolled back on any failure, and a command that writes what it computed from a row it read
// (update, favourite) takes the write lock before reading it, since other processes may write
// the same library. The handlers of the create, update, delete and favourite commands
// notify the pages after their commit, while still holding the lock.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/params.h"
#include "app/commands/result.h"
#include "app/db/database.h"
#include "app/records/records.h"
#include "app/state/app_state.h"
#include "shell/shell.h"

namespace qv::commands {

inline constexpr std::uint64_t kDefaultPageLimit = 20;
inline constexpr std::uint64_t kDefaultPageOffset = 0;

// Seeds the three sample prompts into an empty library; writes nothing when prompts exist.
Result<void> init_app(AppState& state);
Result<std::int64_t> count_prompts(AppState& state);
// The listings give the prompts' JSON array, written while the rows are read.
// Newest updated_at first.
Result<JsonText> list_prompts(AppState& state, const Caller& caller);
// The reply list_prompts gives, read from `db` (the db lock held), with the count it lists;
// `expected_bytes` is the size it is likely to have (0: unknown).
Result<KeptReply> read_prompt_list(db::Database& db, std::size_t expected_bytes = 0);
// Reads list_prompts' reply into the kept replies unless it is kept at the library's current
// state, printing nothing; a failure keeps nothing and is left for list_prompts to report.
void keep_prompt_list(AppState& state);
// None gives 20 and 0. Values above the largest signed 64-bit value are capped at it.
Result<JsonText> list_prompts_paginated(std::optional<std::uint64_t> limit,
                                        std::optional<std::uint64_t> offset, AppState& state);
// Prompts whose title or content contains `query` literally (ASCII case ignored).
Result<JsonText> search_prompts(const std::string& query, AppState& state);
// The new prompt as built from the request (tags in the order sent).
Result<Prompt> create_prompt(const CreatePromptRequest& request, AppState& state, shell::App& app);
// The merged prompt; a version is kept when title or content change.
Result<Prompt> update_prompt(const std::string& id, const UpdatePromptRequest& request,
                             AppState& state, shell::App& app);
// An id that no prompt has is no error.
Result<void> delete_prompt(const std::string& id, AppState& state, shell::App& app);
// The new favourite state.
Result<bool> toggle_favorite(const std::string& id, AppState& state, shell::App& app);
Result<void> increment_usage_count(const std::string& id, AppState& state);
// Every prompt in list order as an indented JSON array.
Result<std::string> export_prompts_json(AppState& state);

// The prompt `id` as a change reads it before writing: preparing fails with "Database error: ",
// anything after it (a missing row included) with "Prompt not found: ".
Result<Prompt> read_prompt(db::Database& db, const std::string& id);

// `query` with \ % _ escaped for LIKE ... ESCAPE '\', between two per-cent signs.
std::string escape_like_pattern(std::string_view query);

}  // namespace qv::commands

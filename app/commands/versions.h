#pragma once
// The edit history of prompts: a version is the state a prompt had before the save that replaced
// it. Numbers go 1, 2, 3 ... per prompt and are never reused (the prompt's version_seq only rises);
// at most MAX_VERSIONS_PER_PROMPT versions are kept, the highest numbers.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "app/commands/result.h"
#include "app/db/database.h"
#include "app/records/records.h"
#include "app/state/app_state.h"
#include "shell/shell.h"

namespace qv::commands {

inline constexpr std::int64_t MAX_VERSIONS_PER_PROMPT = 50;

// Keeps `current` (the prompt's state as last read, about to be replaced) as its next version and
// prunes the prompt's history to the newest 50. Runs inside the caller's transaction under its db
// lock; the first failing statement's error is returned and the caller rolls back. Changes nothing
// of the prompt but its version_seq.
std::expected<void, db::DbError> snapshot_prompt_version(db::Database& db, const Prompt& current);

// The same texts in ascending byte order; the argument is left as it was.
std::vector<std::string> sorted_tags(const std::vector<std::string>& tags);

// The commands of the history. Each holds the db lock for its whole body and prints nothing.

// Highest version_number first; an unknown prompt id gives an empty list.
Result<std::vector<PromptVersion>> list_prompt_versions(const std::string& prompt_id,
                                                        AppState& state);

// Gives the prompt the version's title, content, category and tags (registering them again where
// needed), keeping favourite, usage count and created_at; the replaced state is kept as a version
// first unless it equals the version. Always sets updated_at to now and notifies every page, also
// when nothing else changed. The version stays in the history.
Result<Prompt> restore_prompt_version(const std::string& prompt_id, std::int64_t version_id,
                                      AppState& state, shell::App& app);

// An id that matches no version is no error; version_seq is left alone, so numbers stay unused.
Result<void> delete_prompt_version(std::int64_t version_id, AppState& state);

}  // namespace qv::commands

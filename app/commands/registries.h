#pragma once
// The tag and category registries: the two operations that register names while a prompt is
// written, and the commands that read and edit the registries. Names are trimmed of Unicode white
// space before they reach a registry and compared byte for byte. None of this sends an event.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/params.h"
#include "app/commands/result.h"
#include "app/db/database.h"
#include "app/state/app_state.h"

namespace qv::commands {

// Registers the trimmed category unless there is none or it trims to nothing. Runs inside the
// caller's transaction under its db lock; the database error is returned unchanged.
std::expected<void, db::DbError> ensure_category(db::Database& db,
                                                 const std::optional<std::string>& category);

// Replaces the prompt's tag links by the trimmed, non-empty tags (equal ones give one link) and
// registers the tags that are new. Runs inside the caller's transaction; the first failing
// statement's error is returned, and the caller's rollback leaves no partial link set.
std::expected<void, db::DbError> set_prompt_tags(db::Database& db, std::string_view prompt_id,
                                                 const std::vector<std::string>& tags);

// The commands. Each prints its entry line (arguments as received) first, checks the trimmed names
// before taking the db lock, and prints its success lines only after a successful end.

// Every registered name in byte order, used or not, as a JSON array.
Result<JsonText> get_all_tags(AppState& state, const Caller& caller);
Result<JsonText> get_all_categories(AppState& state, const Caller& caller);

// "Category already exists" / "Tag already exists" when the trimmed name is registered.
Result<void> create_category(const std::string& name, AppState& state);
Result<void> create_tag(const std::string& name, AppState& state);

// Renames the registry entry and, in the same transaction, every prompt whose category equals the
// old name exactly. An old name that is not registered still renames the prompts.
Result<void> update_category(const std::string& old_name, const std::string& new_name,
                             AppState& state);
// Renames the registered tag; its prompts' links follow. "Tag not found" when it is not registered.
Result<void> update_tag(const std::string& old_name, const std::string& new_name, AppState& state);

// Clears the category of every prompt that has exactly this name and unregisters it, in one
// transaction; a name that is not registered is no error.
Result<void> delete_category(const std::string& name, AppState& state);
// Unregisters the tag; its prompts' links go with it. Stored versions keep the name.
Result<void> delete_tag(const std::string& name, AppState& state);

}  // namespace qv::commands

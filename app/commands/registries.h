#pragma once
// The tag and category registries: the two operations that register names while a prompt is
// written, and the commands that read and edit the registries. Names are trimmed of Unicode white
// space before they reach a registry and compared byte for byte. None of this sends an event.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace qv::commands

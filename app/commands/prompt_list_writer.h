#pragma once
// Writes the prompts of a query as their JSON list while its rows are stepped, without building
// records or a JSON tree: each prompt through the prompt's JSON writer (app/records/prompt_json.h)
// straight from its row's values, compact for a command reply, indented for the export document.
// A row whose columns are not what the prompt row form expects goes through prompt_from_row, so
// its errors read exactly as they do there.
#include <cstddef>
#include <expected>
#include <string>

#include "app/db/db_error.h"
#include "app/db/statement.h"

namespace qv::commands {

enum class PromptListLayout { Compact, Indented };

struct PromptListText {
    std::string json;
    std::size_t count = 0;  // prompts written
};

class PromptTagTable;

// Steps `statement`, a bound query over PROMPT_COLUMNS in their order, to its end. The first
// failure of stepping or of reading a row ends the writing and is returned alone. With
// `tag_table`, each prompt's tags come from it and the statement's tags column is not read.
// `expected_bytes` is the size the text is likely to have (the last listing's), or 0 for unknown.
std::expected<PromptListText, db::DbError> write_prompt_list(
    db::Statement& statement, PromptListLayout layout, const PromptTagTable* tag_table = nullptr,
    std::size_t expected_bytes = 0);

}  // namespace qv::commands

#pragma once
// Every prompt's tags as the JSON array text a listing writes for it, read in one pass over
// prompt_tags. A listing of the whole library looks each prompt's tags up here instead of running
// a tag subquery per row, which costs more than reading the prompts themselves.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/db/database.h"
#include "app/db/db_error.h"

namespace qv::commands {

class PromptTagTable {
  public:
    // The table for the library as `db` reads it now, or none when a tag is stored as something
    // the per-row subquery treats in its own way (a non-text or invalid UTF-8 name): the caller
    // then lists with the subquery. Run it in the same read transaction as the listing.
    static std::expected<std::optional<PromptTagTable>, db::DbError> read(db::Database& db);

    // The prompt's tags in name order, e.g. ["a","b"]; "[]" for a prompt without tags.
    std::string_view tags_of(std::string_view prompt_id) const;

  private:
    // Offsets into text_, which the reading keeps below 4 GiB.
    struct Entry {
        std::uint32_t id_at, id_size, tags_at, tags_size;
    };
    std::string_view id_of(const Entry& entry) const {
        return {text_.data() + entry.id_at, entry.id_size};
    }

    std::string text_;            // each prompt's id, then its tags' array text
    std::vector<Entry> entries_;  // in id order
};

}  // namespace qv::commands

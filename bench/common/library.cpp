/*
 * Builds the benchmarks' data: a uniquely named folder, and rows computed from the loop index
 * alone, so that two fills of the same size hold equal rows. The caller opens the database at the
 * folder's file before filling it.
 */
#include "bench/common/library.h"

#include <cstdlib>
#include <string>

#include "app/db/transaction.h"
#include "base/time_text.h"

namespace qv::bench {

namespace {

constexpr int kTagNames = 50;
constexpr int kTagsPerPrompt = 3;

}  // namespace

void fill_library(qv::db::Database& db, int prompts) {
    auto tx = qv::db::Transaction::begin(db);
    if (!tx) std::abort();
    for (int t = 0; t < kTagNames; ++t) {
        if (!db.execute("INSERT INTO tags (name) VALUES (?1)", "tag-" + std::to_string(t))) {
            std::abort();
        }
    }
    const std::string content(400, 'x');
    qv::UtcTime time{1'700'000'000, 123'456'700};
    for (int i = 0; i < prompts; ++i) {
        const std::string id = "prompt-" + std::to_string(i);
        // Advancing the time for each prompt leaves no ties, so a listing ordered by updated_at
        // has one possible order.
        time.seconds += 61;
        const std::string stamp = qv::to_stored_time_text(time);
        if (!db.execute("INSERT INTO prompts (id, title, content, category, favorite, "
                        "usage_count, created_at, updated_at) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)",
                        id, "Prompt number " + std::to_string(i), content,
                        "Category " + std::to_string(i % 10), i % 7 == 0, i, stamp)) {
            std::abort();
        }
        for (int k = 0; k < kTagsPerPrompt; ++k) {
            // Prompt 7 gets tags 49, 12 and 25: 49, 62 and 75 modulo 50. The offsets 0, 13 and 26
            // differ modulo 50, so a prompt's three tags are distinct.
            if (!db.execute("INSERT OR IGNORE INTO prompt_tags (prompt_id, tag_name) "
                            "VALUES (?1, ?2)",
                            id, "tag-" + std::to_string((i * 7 + k * 13) % kTagNames))) {
                std::abort();
            }
        }
    }
    if (!tx->commit()) std::abort();
}

LibraryFolder::LibraryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    file = dir / "prompts.db";
}

LibraryFolder::~LibraryFolder() { std::filesystem::remove_all(dir); }

}  // namespace qv::bench

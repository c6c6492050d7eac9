// Reading a 10,000-prompt library: open_database plus every row through prompt_from_row, next to
// the sqlite3 shell running the same query on the same file (output thrown away). Run with
//   cmake -S . -B build/db-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_FOLDERS="base;app" &&
//   cmake --build build/db-bench --target qv_db_bench && build/db-bench/bench/db/qv_db_bench
// from the repository root. Not part of the test run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/db/open_database.h"
#include "app/db/row_forms.h"
#include "app/db/transaction.h"
#include "base/time_text.h"
#include "bench/common/sqlite3_shell.h"

namespace {

constexpr int kPrompts = 10'000;
constexpr int kTagNames = 50;
constexpr int kTagsPerPrompt = 3;

const std::string kListQuery =
    "SELECT " + std::string(qv::db::PROMPT_COLUMNS) + " FROM prompts p ORDER BY p.updated_at DESC";

// A temporary folder holding the library, removed at the end.
struct Library {
    std::filesystem::path dir;
    std::filesystem::path file;

    Library() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        dir = pattern;
        file = dir / "prompts.db";
        fill();
    }
    ~Library() { std::filesystem::remove_all(dir); }

    void fill() const {
        auto db = qv::db::open_database(file);
        if (!db) std::abort();
        auto tx = qv::db::Transaction::begin(*db);
        if (!tx) std::abort();
        for (int t = 0; t < kTagNames; ++t) {
            if (!db->execute("INSERT INTO tags (name) VALUES (?1)", "tag-" + std::to_string(t))) {
                std::abort();
            }
        }
        const std::string content(400, 'x');
        qv::UtcTime time{1'700'000'000, 123'456'700};
        for (int i = 0; i < kPrompts; ++i) {
            const std::string id = "prompt-" + std::to_string(i);
            time.seconds += 61;
            const std::string stamp = qv::to_stored_time_text(time);
            const std::string category = "Category " + std::to_string(i % 10);
            if (!db->execute("INSERT INTO prompts (id, title, content, category, favorite, "
                             "usage_count, created_at, updated_at) "
                             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)",
                             id, "Prompt number " + std::to_string(i), content, category,
                             i % 7 == 0, i, stamp)) {
                std::abort();
            }
            for (int k = 0; k < kTagsPerPrompt; ++k) {
                const std::string tag = "tag-" + std::to_string((i * 7 + k * 13) % kTagNames);
                if (!db->execute("INSERT OR IGNORE INTO prompt_tags (prompt_id, tag_name) "
                                 "VALUES (?1, ?2)",
                                 id, tag)) {
                    std::abort();
                }
            }
        }
        if (!tx->commit()) std::abort();
    }
};

std::size_t read_all(qv::db::Database& db) {
    auto statement = db.prepare(kListQuery);
    if (!statement) std::abort();
    auto prompts = qv::db::collect_rows(*statement, qv::db::prompt_from_row);
    if (!prompts || prompts->size() != kPrompts) std::abort();
    return prompts->size();
}

void open_and_read(benchmark::State& state, const Library& library) {
    for (auto _ : state) {
        auto db = qv::db::open_database(library.file);
        if (!db) std::abort();
        benchmark::DoNotOptimize(read_all(*db));
    }
    state.SetItemsProcessed(state.iterations() * kPrompts);
}

void read_on_open_connection(benchmark::State& state, const Library& library) {
    auto db = qv::db::open_database(library.file);
    if (!db) std::abort();
    for (auto _ : state) benchmark::DoNotOptimize(read_all(*db));
    state.SetItemsProcessed(state.iterations() * kPrompts);
}

void sqlite3_shell(benchmark::State& state, const Library& library) {
    qv::bench::time_sqlite3_shell(state, library.file, kListQuery);
    state.SetItemsProcessed(state.iterations() * kPrompts);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    {
        const Library library;
        benchmark::RegisterBenchmark("open_database and prompt_from_row, 10000 prompts",
                                     open_and_read, std::cref(library))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("prompt_from_row on an open connection, 10000 prompts",
                                     read_on_open_connection, std::cref(library))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("sqlite3 shell, same query, 10000 prompts", sqlite3_shell,
                                     std::cref(library))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}

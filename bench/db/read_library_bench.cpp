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
#include "bench/common/library.h"
#include "bench/common/sqlite3_shell.h"

namespace {

const std::string kListQuery =
    "SELECT " + std::string(qv::db::PROMPT_COLUMNS) + " FROM prompts p ORDER BY p.updated_at DESC";

// A temporary folder holding the library, removed at the end.
struct Library {
    qv::bench::LibraryFolder folder;

    Library() {
        auto db = qv::db::open_database(folder.file);
        if (!db) std::abort();
        qv::bench::fill_library(*db);
    }
};

std::size_t read_all(qv::db::Database& db) {
    auto statement = db.prepare(kListQuery);
    if (!statement) std::abort();
    auto prompts = qv::db::collect_rows(*statement, qv::db::prompt_from_row);
    if (!prompts || prompts->size() != qv::bench::kLibraryPrompts) std::abort();
    return prompts->size();
}

void open_and_read(benchmark::State& state, const Library& library) {
    for (auto _ : state) {
        auto db = qv::db::open_database(library.folder.file);
        if (!db) std::abort();
        benchmark::DoNotOptimize(read_all(*db));
    }
    state.SetItemsProcessed(state.iterations() * qv::bench::kLibraryPrompts);
}

void read_on_open_connection(benchmark::State& state, const Library& library) {
    auto db = qv::db::open_database(library.folder.file);
    if (!db) std::abort();
    for (auto _ : state) benchmark::DoNotOptimize(read_all(*db));
    state.SetItemsProcessed(state.iterations() * qv::bench::kLibraryPrompts);
}

void sqlite3_shell(benchmark::State& state, const Library& library) {
    qv::bench::time_sqlite3_shell(state, library.folder.file, kListQuery);
    state.SetItemsProcessed(state.iterations() * qv::bench::kLibraryPrompts);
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

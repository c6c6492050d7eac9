#pragma once
// Times the sqlite3 shell running one query on a file, output thrown away, as the yardstick the
// benchmarks print beside our own code. Timed by the wall clock: the work happens in the child.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace qv::bench {

void time_sqlite3_shell(benchmark::State& state, const std::filesystem::path& file,
                        const std::string& query);

}  // namespace qv::bench

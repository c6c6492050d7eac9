#pragma once
// Times a program run to its end, output thrown away: the sqlite3 shell running a query on a file
// (the yardstick the benchmarks print beside our own code), or one of our own programs. Timed by
// the wall clock: the work happens in the child.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qv::bench {

// `args[0]` is looked up on PATH; standard input comes from `input` (none when empty).
void time_process(benchmark::State& state, std::vector<std::string> args,
                  const std::filesystem::path& input = {});

void time_sqlite3_shell(benchmark::State& state, const std::filesystem::path& file,
                        const std::string& query);

}  // namespace qv::bench

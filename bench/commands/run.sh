#!/usr/bin/env bash
# Builds a release copy of the command layer and qv-call in build/cmds-bench and runs the command
# benchmark; extra arguments go to Google Benchmark (for example --benchmark_repetitions=9).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/cmds-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_FOLDERS="base;platform;shell;app;tools" \
  -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target qv_commands_bench
"$build/bench/commands/qv_commands_bench" "$@"

#!/usr/bin/env bash
# bench/run_release.sh FOLDERS TARGET [BENCHMARK ARGUMENTS...]
# Builds a release copy of the folders FOLDERS (a ;-list; empty for every folder) in build/TARGET
# and runs the benchmark TARGET from it (only what TARGET needs is compiled); the further arguments go to Google Benchmark (for example
# --benchmark_repetitions=9). The run scripts beside each benchmark call it.
set -euo pipefail
cd "$(dirname "$0")/.."
folders="$1" target="$2"
shift 2
build="build/$target"
if [ -n "$folders" ]; then folder_option=(-DQV_FOLDERS="$folders"); else folder_option=(-UQV_FOLDERS); fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${folder_option[@]}" \
  -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target "$target"
binary=$(find "$build/bench" -type f -name "$target" -perm -u+x | head -n 1)
"$binary" "$@"

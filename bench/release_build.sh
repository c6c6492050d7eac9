#!/usr/bin/env bash
# bench/release_build.sh BUILD TESTS TARGET...
# Configures a release tree in BUILD (TESTS: ON or OFF, for benchmarks that drive test programs)
# and builds only the named targets. The run scripts beside the benchmarks call it.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$1" tests="$2"
shift 2
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS="$tests" \
  -DQV_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target "$@"

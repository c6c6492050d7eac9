#!/usr/bin/env bash
# Times a snapshot of a 100 MB library beside `sqlite3 SOURCE ".backup DEST"` on the same file.
# Builds a release copy of the backup component in build/backup-bench; extra arguments go to
# Google Benchmark (for example --benchmark_repetitions=3).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/backup-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_FOLDERS="base;backup" \
  -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target qv_backup_bench
"$build/bench/backup/qv_backup_bench" "$@"

#!/usr/bin/env bash
# Times a snapshot of a 100 MB and a 500 MB library beside `cp` + `sync` and `sqlite3 .backup`,
# and beside what any snapshot takes at least: the pauses of the copy's 256-page steps, the copy
# itself, and the copy with the check of it.
# Builds a release copy of the backup component and runs its benchmark; extra arguments go to
# Google Benchmark (for example --benchmark_repetitions=3).
exec "$(dirname "$0")/../run_release.sh" "base;backup" qv_backup_bench "$@"

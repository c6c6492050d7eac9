#!/usr/bin/env bash
# Times a snapshot of a 100 MB library beside `sqlite3 SOURCE ".backup DEST"` on the same file.
# Builds a release copy of the backup component and runs its benchmark; extra arguments go to
# Google Benchmark (for example --benchmark_repetitions=3).
exec "$(dirname "$0")/../run_release.sh" "base;backup" qv_backup_bench "$@"

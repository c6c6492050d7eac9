#!/usr/bin/env bash
# Builds a release copy of the command layer and qv-call and runs the command benchmark; extra
# arguments go to Google Benchmark.
exec "$(dirname "$0")/../run_release.sh" "base;platform;shell;app;tools" qv_commands_bench "$@"

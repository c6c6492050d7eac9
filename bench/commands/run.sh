#!/usr/bin/env bash
# Builds a release copy of the command layer and qv-call and runs the command benchmark; extra
# arguments go to Google Benchmark.
# Every folder: the command layer reaches into most of them.
exec "$(dirname "$0")/../run_release.sh" "" qv_commands_bench "$@"

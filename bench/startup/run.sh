#!/usr/bin/env bash
# Builds release copies of the program and of the bare two-view program in build/startup-bench and
# runs the launch and memory comparison; an optional argument is the number of runs of each.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/startup-bench
bench/release_build.sh "$build" OFF quorvinel qv_bare_webviews
node bench/startup/launch_memory.mjs "$build/app/quorvinel" "$build/bench/startup/qv_bare_webviews" "$@"

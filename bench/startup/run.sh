#!/usr/bin/env bash
# Builds release copies of the program, the bare one-page program and qv-call in build/press-bench
# (the tree the hotkey benchmark uses too) and runs the start-up and memory comparison; an optional
# argument is the number of runs of each at each library size (default 3), a second one the path of
# a baseline build of the program to run in turn with this one.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/press-bench
bench/release_build.sh "$build" OFF quorvinel qv_bare_page qv-call
node bench/startup/launch_memory.mjs "$build/app/quorvinel" "$build/bench/startup/qv_bare_page" \
  "$build/tools/qv-call/qv-call" "$@"

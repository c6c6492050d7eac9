#!/usr/bin/env bash
# Builds release copies of the program, the press probe and the bare grab in build/press-bench
# and runs the on-screen press-to-palette and CPU-per-press comparison on a private desktop; an
# optional argument is the number of presses of each kind at each library size (default 15).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/press-bench
bench/release_build.sh "$build" OFF quorvinel qv_press_probe qv_bare_grab
node bench/hotkey/press_to_palette.mjs "$build/app/quorvinel" "$build/bench/hotkey/qv_press_probe" \
  "$build/bench/hotkey/qv_bare_grab" "$@"

#!/usr/bin/env bash
# Builds release copies of the program, the press probe and the key grabber in build/hotkey-bench
# and runs the press-to-palette comparison on a private desktop; an optional argument is the
# number of presses of each side (default 50).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/hotkey-bench
bench/release_build.sh "$build" ON quorvinel qv_press_probe qv_key_grabber
node bench/hotkey/press_to_palette.mjs "$build/app/quorvinel" "$build/bench/hotkey/qv_press_probe" \
  "$build/tests/app/hotkey/qv_key_grabber" "$@"

#!/usr/bin/env bash
# Prints the palette figures (press to painted palette, keystroke to narrowed list) with 1,000 and
# 10,000 prompts: `bench/palette/run.sh [presses]` (default 30). Builds a release copy of the
# program and the key-press probe in build/palette-bench first.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/palette-bench
bench/release_build.sh "$build" OFF quorvinel qv_press_probe
node bench/palette/palette_bench.mjs "$PWD/$build/app/quorvinel" "$PWD/$build/bench/hotkey/qv_press_probe" "$@"

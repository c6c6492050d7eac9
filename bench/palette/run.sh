#!/usr/bin/env bash
# Prints the palette figures (press to painted palette, keystroke to narrowed list) with 1,000 and
# 10,000 prompts: `bench/palette/run.sh [presses]` (default 30). Builds a release copy of the
# program and the key-press probe in build/palette-bench first.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/palette-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF \
  -DQV_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target quorvinel qv_press_probe
node bench/palette/palette_bench.mjs "$PWD/$build/app/quorvinel" "$PWD/$build/bench/hotkey/qv_press_probe" "$@"

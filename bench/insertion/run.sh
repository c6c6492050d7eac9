#!/usr/bin/env bash
# Prints the insertion figures: `bench/insertion/run.sh` for the time from the palette's Enter to
# the text shown in each target, with where it goes (`--runs N`, `--only NAME`),
# `bench/insertion/run.sh --soak 1000` for the reliability figures, `bench/insertion/run.sh --guard`
# for the password guard's time over GTK 3 and GTK 4 targets. Builds a release copy of the program,
# the GTK target and the X timeline in build/insertion-bench first.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/insertion-bench
bench/release_build.sh "$build" ON quorvinel qv_text_probe qv_x_timeline
QV_PROGRAM="$PWD/$build/app/quorvinel" QV_TEXT_PROBE="$PWD/$build/tests/platform/qv_text_probe" \
  QV_GTK4_PROBE="$PWD/tests/platform/gtk4_probe.py" \
  QV_X_TIMELINE="$PWD/$build/bench/insertion/qv_x_timeline" node bench/insertion/insertion_bench.mjs "$@"

#!/usr/bin/env bash
# Builds the libFuzzer targets (the "fuzz" preset, clang, in build/fuzz) and runs each for a few
# seconds (QV_FUZZ_SECONDS, default 5) from the seeds in fuzz/corpus/<name>. Fails when a fuzzer
# finds a crash, a leak or a broken property; the input that did it is kept in build/fuzz/crashes.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${QV_FUZZ_SECONDS:-5}"

cmake --preset fuzz >/dev/null  # quick when configured; picks up changed preset settings
cmake --build --preset fuzz >/dev/null

# A found crash is reported with symbols when the LLVM symbolizer is there.
[ -x /usr/bin/llvm-symbolizer ] && export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer
mkdir -p build/fuzz/crashes
status=0
for fuzzer in build/fuzz/fuzz/*_fuzz; do
  name="$(basename "$fuzzer")"
  corpus="build/fuzz/corpus/$name"
  log="build/fuzz/$name.log"
  mkdir -p "$corpus"
  if "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -print_funcs=0 \
      -artifact_prefix="build/fuzz/crashes/$name-" "$corpus" "fuzz/corpus/$name" >"$log" 2>&1; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    echo "fuzz: $name: ${runs:-?} inputs in ${seconds} s, no crash"
  else
    echo "fuzz: $name FAILED (log: $log)"
    grep -E "ERROR|SUMMARY|Test unit written" "$log" | head -n 20 || true
    status=1
  fi
done
exit $status

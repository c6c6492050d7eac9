#!/usr/bin/env bash
# Fails when a tracked C or C++ file differs from what clang-format makes of it, and names it.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
while IFS= read -r file; do
  if ! clang-format --style=file "$file" | cmp -s - "$file"; then
    echo "format_check: $file is not clang-formatted (run: clang-format -i $file)"
    status=1
  fi
done < <(git ls-files '*.c' '*.cpp' '*.h')
exit $status

#!/usr/bin/env bash
# Installs what building, running and testing lack, builds, and runs every test: the source format
# and layout checks, the page checks (the type check, the hooks lint, Vitest, then the browser
# check in chromium), a short fuzz run of the readers, the C++ and desktop tests (CTest), and the
# Windows build's tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh --tests
./scripts/build.sh debug
status=0
./scripts/format_check.sh || status=1
./scripts/layout_check.sh || status=1
if [ -f ui/package.json ]; then
  (cd ui && npm run --silent typecheck) || status=1
  (cd ui && npm run --silent lint) || status=1
  (cd ui && npm test --silent) || status=1
  # The pages in Debian's chromium, as CMake built them.
  (cd ui && QV_UI_DIST="$PWD/../build/debug/config/ui-dist" npm run --silent browser-check) || status=1
fi
if [ -x scripts/fuzz.sh ]; then ./scripts/fuzz.sh || status=1; fi
ctest --preset debug -j"$(nproc)" || status=1
# The Windows build, its tests under Wine.
./scripts/build.sh win32
ctest --preset win32 -j2 || status=1
exit $status

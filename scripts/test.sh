#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the C++ tests (CTest), a short fuzz run
# of the readers, and the page tests.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh
./scripts/build.sh debug
status=0
ctest --preset debug -j"$(nproc)" || status=1
if [ -x scripts/fuzz.sh ]; then ./scripts/fuzz.sh || status=1; fi
if [ -f ui/package.json ]; then (cd ui && npm test --silent) || status=1; fi
exit $status

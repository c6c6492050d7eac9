#!/usr/bin/env bash
# Installs what building and running lack (not what only the tests need), builds, and starts
# Quorvinel.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh
./scripts/build.sh release
exec build/release/app/quorvinel "$@"

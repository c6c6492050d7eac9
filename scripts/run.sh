#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quorvinel.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh
./scripts/build.sh release
if [ -x build/release/app/quorvinel ]; then
  exec build/release/app/quorvinel "$@"
fi
echo "Built everything that exists; the desktop program is not built yet."

#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quorvinel.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh
./scripts/build.sh release
exec build/release/app/quorvinel "$@"

#!/usr/bin/env bash
# Configures and builds the tree in build/<preset> (default: debug).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-debug}"
[ -f "build/$preset/build.ninja" ] || cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"

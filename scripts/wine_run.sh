#!/usr/bin/env bash
# Runs a Windows program inside the Wine session of DIR (see wine_session.sh):
#   wine_run.sh DIR PROGRAM.exe [ARGS...]
set -euo pipefail
dir="$1"
shift
if [ ! -f "$dir/session.env" ]; then
    echo "wine_run: no Wine session in $dir; run the Windows tests through ctest" >&2
    exit 1
fi
# shellcheck source=/dev/null
. "$dir/session.env"
export DISPLAY WINEPREFIX="$dir/prefix" WINEARCH=win64 WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml="
exec /usr/lib/wine/wine64 "$@"

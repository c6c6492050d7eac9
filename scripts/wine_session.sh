#!/usr/bin/env bash
# One Wine session for a run of the Windows tests, kept in a folder of the build:
#   wine_session.sh start DIR KEEPER.exe   own Xvfb, prefix DIR/prefix (made once, with Wine's
#                                          virtual desktop), KEEPER kept running for the session
#   wine_session.sh stop DIR               wineserver -k, then the keeper and Xvfb by their PIDs
# scripts/wine_run.sh runs a program inside the session. Every wait is bounded.
set -euo pipefail
action="$1"
dir="$(mkdir -p "$2" && cd "$2" && pwd)"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEPREFIX="$dir/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

alive() { [ -f "$1" ] && kill -0 "$(cat "$1")" 2>/dev/null; }

# Ends the process whose PID is in file $1: TERM, up to 5 s, then KILL.
end_pid() {
    alive "$1" || { rm -f "$1"; return 0; }
    local pid
    pid="$(cat "$1")"
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$1"
}

stop() {
    if [ -f "$dir/session.env" ]; then
        # shellcheck source=/dev/null
        . "$dir/session.env"
        export DISPLAY
        timeout 20 "$wineserver" -k 2>/dev/null || true
        timeout 20 "$wineserver" -w 2>/dev/null || true
    fi
    end_pid "$dir/keeper.pid"
    end_pid "$dir/xvfb.pid"
    rm -f "$dir/session.env"
}

start() {
    local keeper="$1"
    stop  # a session left over by an interrupted run
    rm -f "$dir/display"
    # -noreset: else the server starts afresh whenever its last client leaves, dropping a
    # client that connects just then.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" \
        >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid"
    # A busy machine can take many seconds to start the server.
    for _ in $(seq 600); do [ -s "$dir/display" ] && break; sleep 0.1; done
    [ -s "$dir/display" ] || { echo "wine session: Xvfb did not report its display within 60 s" >&2; stop; exit 1; }
    export DISPLAY=":$(tr -d '\n' <"$dir/display")"

    if [ ! -f "$WINEPREFIX/.qv-ready" ]; then
        echo "wine session: creating the prefix $WINEPREFIX"
        rm -rf "$WINEPREFIX"
        # Without a virtual desktop every DestroyWindow waits for the missing window manager.
        if ! timeout 180 "$wine" wineboot -i >"$dir/wineboot.log" 2>&1 ||
            ! timeout 60 "$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f \
                >>"$dir/wineboot.log" 2>&1 ||
            ! timeout 60 "$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default \
                /d 1024x768 /f >>"$dir/wineboot.log" 2>&1 ||
            ! timeout 60 "$wineserver" -w; then
            echo "wine session: prefix creation failed, see $dir/wineboot.log" >&2
            stop
            exit 1
        fi
        touch "$WINEPREFIX/.qv-ready"
    fi

    setsid "$wine" "$keeper" </dev/null >"$dir/keeper.log" 2>&1 &
    echo $! >"$dir/keeper.pid"
    printf 'DISPLAY=%q\n' "$DISPLAY" >"$dir/session.env"
    # A first program through the same server: it returns once the session's services run.
    timeout 60 "$wine" cmd /c exit 0 >/dev/null 2>&1 || true
    alive "$dir/keeper.pid" || { echo "wine session: the keeper ended" >&2; stop; exit 1; }
    echo "wine session: $DISPLAY, prefix $WINEPREFIX"
}

case "$action" in
    start) start "$3" ;;
    stop) stop ;;
    *) echo "usage: $0 start DIR KEEPER | stop DIR" >&2; exit 2 ;;
esac

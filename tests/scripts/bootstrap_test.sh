#!/usr/bin/env bash
# What scripts/bootstrap.sh asks apt for on a machine that has nothing: for running, what building
# and running need and none of the test desktop; with --tests, everything; Debian's Node.js only
# where no npm is found; and the tests refused with a reason on a Node.js older than 20. apt-get,
# dpkg-query, node and npm are stand-ins on PATH that record what they are asked, so nothing is
# installed. Run by CTest.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/tree/scripts" "$scratch/bin"
cp "$source_dir/scripts/bootstrap.sh" "$scratch/tree/scripts/"

# Nothing is installed; apt-get records the packages of an install; sudo is not needed as root
# and runs its command otherwise.
cat >"$scratch/bin/dpkg-query" <<'EOF'
#!/bin/sh
exit 1
EOF
cat >"$scratch/bin/apt-get" <<'EOF'
#!/bin/sh
for word in "$@"; do
  case "$word" in -*|install|update|DPkg::*) ;; *) echo "$word" >>"$APT_LOG" ;; esac
done
EOF
cat >"$scratch/bin/sudo" <<'EOF'
#!/bin/sh
exec "$@"
EOF
chmod +x "$scratch/bin/"*
# The few tools the bootstrap calls, and no others: the machine's own node and npm stay unseen.
for tool in bash dirname grep id; do ln -s "$(command -v "$tool")" "$scratch/bin/$tool"; done

status=0
fail() { echo "FAIL: $*"; status=1; }

# Runs the bootstrap with `node_version` for node ("" for no Node.js at all); the packages asked
# for are in $scratch/apt.log, its standard error in $scratch/err.log, its status in $run_status.
bootstrap() {  # bootstrap NODE_VERSION [ARGUMENTS...]
  local node_version=$1
  shift
  rm -f "$scratch/bin/node" "$scratch/bin/npm" "$scratch/apt.log"
  touch "$scratch/apt.log"
  if [ -n "$node_version" ]; then
    printf '#!/bin/sh\ncase "$1" in -p) echo %s ;; *) echo v%s.0.0 ;; esac\n' \
      "$node_version" "$node_version" >"$scratch/bin/node"
    printf '#!/bin/sh\nexit 0\n' >"$scratch/bin/npm"
    chmod +x "$scratch/bin/node" "$scratch/bin/npm"
  fi
  run_status=0
  env -i PATH="$scratch/bin" APT_LOG="$scratch/apt.log" HOME="$scratch" \
    "$scratch/bin/bash" "$scratch/tree/scripts/bootstrap.sh" "$@" >/dev/null 2>"$scratch/err.log" ||
    run_status=$?
}

asked() { grep -qx "$1" "$scratch/apt.log"; }

# Running: what building and running need, nothing only the tests need.
bootstrap 20
[ "$run_status" -eq 0 ] || fail "the run bootstrap failed: $(cat "$scratch/err.log")"
for p in build-essential cmake ninja-build libwebkit2gtk-4.1-dev libayatana-appindicator3-dev \
  libsqlite3-dev libcurl4-openssl-dev libbrotli-dev libatspi2.0-dev; do
  asked "$p" || fail "running does not ask for $p"
done
for p in wine wine64 g++-mingw-w64-x86-64-posix chromium emacs-gtk gnome-terminal weston xvfb \
  libgtest-dev clang-16 nodejs npm; do
  asked "$p" && fail "running asks for $p, which only the tests need"
done

# Testing: all of it.
bootstrap 20 --tests
[ "$run_status" -eq 0 ] || fail "the test bootstrap failed: $(cat "$scratch/err.log")"
for p in build-essential libwebkit2gtk-4.1-dev wine chromium emacs-gtk weston xvfb libgtest-dev \
  clang-16; do
  asked "$p" || fail "testing does not ask for $p"
done

# No npm: Debian's Node.js and npm, which build the pages.
bootstrap ""
asked nodejs && asked npm || fail "without npm, running does not ask for Debian's nodejs and npm"

# Node.js 18 builds and runs, but the tests are refused with a reason before anything is built.
bootstrap 18
[ "$run_status" -eq 0 ] || fail "running with Node.js 18 failed: $(cat "$scratch/err.log")"
bootstrap 18 --tests
[ "$run_status" -ne 0 ] || fail "the tests were not refused with Node.js 18"
grep -q "the tests need Node.js 20 or newer" "$scratch/err.log" ||
  fail "the refusal does not say why: $(cat "$scratch/err.log")"

[ "$status" -eq 0 ] && echo "bootstrap lists: all checks passed"
exit $status

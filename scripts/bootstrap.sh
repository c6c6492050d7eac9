#!/usr/bin/env bash
# scripts/bootstrap.sh [--tests]
# Installs what a fresh Debian 12 machine lacks to build and run Quorvinel (run.sh), and with
# --tests what the tests need besides (test.sh). Safe to run again: it asks apt only for packages
# that are missing and runs npm ci only when ui/node_modules is older than ui/package-lock.json.
set -euo pipefail
cd "$(dirname "$0")/.."

with_tests=false
case "${1:-}" in
  "") ;;
  --tests) with_tests=true ;;
  *) echo "usage: scripts/bootstrap.sh [--tests]" >&2; exit 2 ;;
esac

# What building and running need; the pages' build needs Node.js with npm besides (below).
run_packages=(
  # build
  build-essential cmake ninja-build pkg-config
  # libraries
  nlohmann-json3-dev libfmt-dev libsqlite3-dev libsodium-dev libcurl4-openssl-dev libgcrypt20-dev
  libpng-dev libxxhash-dev
  libasio-dev libbrotli-dev
  # shell and desktop
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  libx11-dev libx11-xcb-dev libxtst-dev libxfixes-dev libxext-dev libxkbcommon-dev libatspi2.0-dev
)

# What the tests need besides, one group a line, each with what it is for.
test_packages=(
  # the format check, and clang for the sanitizer builds
  clang clang-format libclang-rt-14-dev
  # the fuzz build: clang 16 is the oldest clang that can compile libstdc++ 12's std::expected
  clang-16 libclang-rt-16-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # the update tests' HTTPS server and certificates; the sqlite3 shell as another program
  libssl-dev openssl sqlite3
  # test desktop
  xvfb xauth openbox dbus-x11 webkit2gtk-driver xdotool xclip x11-utils x11-xserver-utils xterm
  rxvt-unicode
  # keyboard layouts on the test display (setxkbmap)
  x11-xkb-utils
  # paste targets of the terminal and editor tests
  gnome-terminal xfce4-terminal stterm emacs-gtk vim-gtk3
  weston
  desktop-file-utils
  x11-apps
  at-spi2-core
  # password guard targets: GTK 4 windows through PyGObject (gvim is above)
  gir1.2-gtk-4.0 python3-gi
  # password guard targets: libadwaita's entry rows, and a program that only asks for a secret
  gir1.2-adw-1 pinentry-gtk2
  # the Windows cross build and its tests under Wine
  g++-mingw-w64-x86-64-posix wine64 wine
  # page tests in a browser (they need Node.js 20, checked below)
  chromium
)

packages=("${run_packages[@]}")
$with_tests && packages+=("${test_packages[@]}")
# Debian 12's own Node.js (18) builds the pages; a Node.js already there (with its npm) is kept,
# since Debian's packages would conflict with one installed from elsewhere.
command -v npm >/dev/null || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get -o DPkg::Lock::Timeout=900 update -q
  $sudo_cmd apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}"
fi

command -v npm >/dev/null || { echo "bootstrap: npm (Node.js) is needed to build the pages" >&2; exit 1; }
if $with_tests; then
  # The page tests' browser driver and test runner need Node.js 20 or newer.
  node_major="$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)"
  if [ "$node_major" -lt 20 ]; then
    echo "bootstrap: the tests need Node.js 20 or newer, and this machine has $(node --version 2>/dev/null || echo none)" \
      "(Debian 12's own is 18); install Node.js 20 (see the README's Quick start) and run again" >&2
    exit 1
  fi
fi
if [ -f ui/package-lock.json ]; then
  if [ ! -d ui/node_modules ] || [ ui/package-lock.json -nt ui/node_modules/.package-lock.json ]; then
    echo "bootstrap: npm ci in ui/"
    (cd ui && npm ci --no-audit --no-fund)
  fi
fi

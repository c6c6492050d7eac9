#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, run and test Quorvinel.
# Safe to run again: it asks apt only for packages that are missing and runs npm ci only when
# ui/node_modules is older than ui/package-lock.json.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev
  # the fuzz build: clang 16 is the oldest clang that can compile libstdc++ 12's std::expected
  clang-16 libclang-rt-16-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries
  nlohmann-json3-dev libfmt-dev libsqlite3-dev sqlite3 libsodium-dev libcurl4-openssl-dev libgcrypt20-dev
  libssl-dev openssl libpng-dev libxxhash-dev
  libasio-dev libbrotli-dev
  # shell and desktop
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  libx11-dev libxtst-dev libxfixes-dev libatspi2.0-dev
  # test desktop
  xvfb xauth openbox dbus-x11 webkit2gtk-driver xdotool xclip x11-utils x11-xserver-utils xterm
  rxvt-unicode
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
  # page tests (Node 20 with npm comes with the machine; Debian's nodejs would conflict with it)
  chromium
)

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

command -v npm >/dev/null || { echo "bootstrap: Node 20 with npm is needed" >&2; exit 1; }
if [ -f ui/package-lock.json ]; then
  if [ ! -d ui/node_modules ] || [ ui/package-lock.json -nt ui/node_modules/.package-lock.json ]; then
    echo "bootstrap: npm ci in ui/"
    (cd ui && npm ci --no-audit --no-fund)
  fi
fi

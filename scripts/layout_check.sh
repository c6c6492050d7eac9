#!/usr/bin/env bash
# Fails when a source file includes a header of a folder that the README's Layout does not name
# for its own folder, or a desktop or SQLite header outside the folders that may use them. Tests,
# benchmarks and fuzzers may include anything.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each layer (a folder, or one file with rules of its own) and the layers it may include besides
# itself. A file or folder belongs to the longest layer its path begins with; its sub-folders
# belong to it too unless they are layers of their own.
declare -A CALLS=(
  [base]=""
  [base/sqlite]="base"
  [config]="base"
  [platform]="base"
  [platform/x11]="platform base"
  [platform/win32]="platform base"
  [platform/fake]="platform base"
  [platform/no_display]="platform"
  [platform/freedesktop]="platform base"
  [shell]="config base"
  [shell/gtk]="shell shell/window_state config base"
  [shell/fake]="shell config base"
  [shell/window_state]="shell base"
  [hotkey]="platform base"
  [inserter]="platform base"
  [backup]="base/sqlite base"
  [updater]="base"
  [app]="shell platform hotkey inserter backup updater config base/sqlite base"
  [app/desktop]="config"
  [app/main.cpp]="app shell shell/gtk platform platform/x11 platform/no_display
                 platform/freedesktop hotkey inserter backup updater config base/sqlite base"
  [tools]="app shell/fake platform platform/fake base"
  [tools/keygen]="updater base"
  [tools/asset_gen]="config base"
)

# System headers (a pattern of the name inside <>) and the folders that may include them.
declare -A HEADERS=(
  ['^(gtk|gdk|webkit2)/']="shell/gtk"
  ['^(gio/|glib)']="shell/gtk platform/x11 platform/freedesktop"
  ['^X11/']="platform/x11"
  ['^windows\.h$']="platform/win32"
  ['^sqlite3\.h$']="base/sqlite app/db backup"
)

# Sets `layer` to the longest layer that the path $1 lies in, or to nothing.
declare -A LAYER_OF=()
find_layer() {
  local path=$1 key
  if [[ -z ${LAYER_OF[$path]+set} ]]; then
    LAYER_OF[$path]=""
    for key in "${!CALLS[@]}"; do
      if [[ $path == "$key" || $path == "$key"/* ]] && ((${#key} > ${#LAYER_OF[$path]})); then
        LAYER_OF[$path]=$key
      fi
    done
  fi
  layer=${LAYER_OF[$path]}
}

# True when PATH lies in one of the folders of LIST.
lies_in() {  # lies_in PATH LIST
  local item
  for item in $2; do [[ $1 == "$item"/* ]] && return 0; done
  return 1
}

# True when LIST lets a file include PATH of the layer TO: it names TO, or names the sub-folder
# of TO that PATH lies in (an edge into one part of a layer).
may_include() {  # may_include PATH TO LIST
  local item
  for item in $3; do
    [[ $item == "$2" ]] && return 0
    [[ -z ${CALLS[$item]+set} && $1 == "$item"/* ]] && return 0
  done
  return 1
}

status=0
while IFS= read -r file; do
  find_layer "$file"
  from=$layer
  if [[ -z $from ]]; then
    echo "layout_check: $file lies in no folder of the Layout"
    status=1
    continue
  fi
  while IFS= read -r include; do
    find_layer "${include%/*}"
    to=$layer
    [[ -z $to || $to == "$from" ]] && continue
    if ! may_include "$include" "$to" "${CALLS[$from]}"; then
      echo "layout_check: $file includes $include: $from/ does not call $to/"
      status=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
  while IFS= read -r header; do
    for pattern in "${!HEADERS[@]}"; do
      if [[ $header =~ $pattern ]] && ! lies_in "$file" "${HEADERS[$pattern]}"; then
        echo "layout_check: $file includes <$header>, which only ${HEADERS[$pattern]} may"
        status=1
      fi
    done
  done < <(sed -n 's/^#include <\([^>]*\)>.*/\1/p' "$file")
done < <(git ls-files '*.c' '*.cpp' '*.h' | grep -v -E '^(tests|bench|fuzz)/')
exit $status

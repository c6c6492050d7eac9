#!/usr/bin/env bash
# scripts/release.sh SECRET_KEY_FILE BASE_URL [NOTES_FILE]
#
# Builds the release program, installs it into a staging folder (cmake --install, as a user's
# install does), signs the installed executable with the minisign secret key SECRET_KEY_FILE and
# writes to dist/ what a maintainer publishes for an update:
#   dist/quorvinel-VERSION-linux-ARCH           the package (the program's installed executable)
#   dist/quorvinel-VERSION-linux-ARCH.minisig   its signature
#   dist/latest.json                            the manifest, offering the package from BASE_URL
# Upload the package under BASE_URL and latest.json at the program's update endpoint
# (QV_UPDATE_ENDPOINT). NOTES_FILE, when given, holds the release notes.
#
# The secret key stays outside the repository and is never committed. It must belong to the
# public key built into the program (QV_UPDATER_PUBKEY), or the script stops before signing.
set -euo pipefail

die() { echo "release: $*" >&2; exit 1; }
[ $# -ge 2 ] && [ $# -le 3 ] || die "usage: scripts/release.sh SECRET_KEY_FILE BASE_URL [NOTES_FILE]"
key="$(realpath "$1")"
base="${2%/}"
notes="${3:+$(realpath "$3")}"
[ -r "$key" ] || die "cannot read the secret key $1"
[ -z "$notes" ] || [ -r "$notes" ] || die "cannot read the notes $3"
case "$base" in https://?*) ;; *) die "BASE_URL must be an https address" ;; esac

cd "$(dirname "$0")/.."
case "$key" in "$PWD"/*) die "the secret key lies inside the repository; keep it elsewhere" ;; esac

./scripts/bootstrap.sh
./scripts/build.sh release
cache=build/release/CMakeCache.txt
# A program that took its update key from the environment would trust whoever sets it.
grep -q '^QV_UPDATER_ENV_SETTINGS:BOOL=OFF$' "$cache" ||
  die "build/release reads updater settings from the environment; reconfigure it with -DQV_UPDATER_ENV_SETTINGS=OFF"
version="$(sed -n 's/^project(quorvinel VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)"
pubkey="$(sed -n 's/^QV_UPDATER_PUBKEY:STRING=//p' "$cache")"
[ -n "$version" ] || die "cannot read the program's version from CMakeLists.txt"
case "$(uname -m)" in
  x86_64) platform=linux-x86_64 ;;
  aarch64) platform=linux-aarch64 ;;
  *) die "no update platform for $(uname -m)" ;;
esac

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
cmake --install build/release --prefix "$stage" >/dev/null
mkdir -p dist
package="quorvinel-$version-$platform"
install -m 0755 "$stage/bin/quorvinel" "dist/$package"
# The signature's trusted comment names the version and platform: the program installs a package
# only as the release it was signed for, so an old signed build cannot be offered as a newer one.
signature="$(build/release/tools/keygen/qv_minisign_sign "$key" "dist/$package" \
  --release "$version" "$platform" --expect-pubkey "$pubkey")"
pub_date="$(date -u +%Y-%m-%dT%H:%M:%SZ)"

node -e '
  const [version, notesFile, pubDate, platform, url, signature] = process.argv.slice(1);
  const notes = notesFile ? require("fs").readFileSync(notesFile, "utf8").trim() : null;
  const manifest = { version, notes, pub_date: pubDate, platforms: { [platform]: { url, signature } } };
  process.stdout.write(JSON.stringify(manifest, null, 2) + "\n");
' "$version" "$notes" "$pub_date" "$platform" "$base/$package" "$signature" > dist/latest.json

echo "release: dist/$package (version $version) signed; dist/latest.json offers it from $base/$package"

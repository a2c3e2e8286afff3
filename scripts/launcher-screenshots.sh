#!/usr/bin/env bash
# Takes screenshots of the real launcher window (its test build, fed by scripted servers
# on 127.0.0.1) in a Wine virtual desktop on a private Xvfb display: Ready, the folder
# dialog, Downloading, a message box over the window, and Completed. Writes
# docs/launcher-*.png.
# Usage: scripts/launcher-screenshots.sh [BUILD_DIR]   (default: build)
# Wrap it in the shared lock like any build: flock /tmp/qzt-cpu.lock bash scripts/launcher-screenshots.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
size=800x520
source "$root/scripts/wine-env.sh"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" --target launcher_shots

# A prefix of its own, ended as a whole when the script is done.
prefix=$build/shots-wineprefix
states=$(mktemp -d /tmp/qzt-shots.XXXXXX)
cleanup() {
  wine_stop "$prefix"
  display_stop
  rm -rf "$states"
}
trap cleanup EXIT
display_start "$size"

wine_prefix_init "$prefix"
wine_env "$prefix"
mkdir -p "$root/docs"
wine explorer /desktop=launcher,"$size" "$(winepath -w "$build/tests/launcher_shots.exe")" "$(winepath -w "$states")" \
  </dev/null >/dev/null 2>&1 &
for state in ready folder downloading message completed; do
  for _ in $(seq 900); do [ -f "$states/$state.up" ] && break; sleep 0.1; done
  [ -f "$states/$state.up" ] || { echo "launcher-screenshots: no $state state within 90 s" >&2; exit 1; }
  sleep 0.7
  import -window root "$root/docs/launcher-$state.png"
  touch "$states/$state.taken"
  echo "launcher-screenshots: wrote docs/launcher-$state.png"
done

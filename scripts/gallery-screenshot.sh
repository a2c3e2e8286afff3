#!/usr/bin/env bash
# Builds the gallery, runs it in a Wine virtual desktop on a private Xvfb display and
# saves a screenshot of it as gallery.png at the top of the repository.
# Usage: scripts/gallery-screenshot.sh [BUILD_DIR]   (default: build)
# Wrap it in the shared lock like any build: flock /tmp/qzt-cpu.lock bash scripts/gallery-screenshot.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
size=600x340
source "$root/scripts/wine-env.sh"

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" --target gallery

# A prefix of its own: the script ends every Wine process in it when it is done, which
# must not touch a test run in the build's test prefix.
prefix=$build/gallery-wineprefix
ready=$(mktemp -u /tmp/qzt-gallery-ready.XXXXXX)
cleanup() {
  wine_stop "$prefix"
  display_stop
  rm -f "$ready"
}
trap cleanup EXIT
display_start "$size"

wine_prefix_init "$prefix"
wine_env "$prefix"
# The gallery creates the file named by its argument once its tooltip is up.
wine explorer /desktop=gallery,"$size" "$(winepath -w "$build/gallery/gallery.exe")" "$(winepath -w "$ready")" \
  </dev/null >/dev/null 2>&1 &
for _ in $(seq 600); do [ -f "$ready" ] && break; sleep 0.1; done
[ -f "$ready" ] || { echo "gallery: the gallery did not come up within 60 s" >&2; exit 1; }
# The tooltip is painted right after it is shown.
sleep 0.5
import -window root "$root/gallery.png"
echo "gallery: wrote $root/gallery.png"

#!/usr/bin/env bash
# Builds everything for Windows and runs the whole test suite under Wine.
# Usage: scripts/test.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")  # Wine wants an absolute prefix
source "$root/scripts/wine-env.sh"

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build"

prefix=$build/wineprefix
trap 'wine_stop "$prefix"; display_stop' EXIT
display_start
wine_start "$prefix"
ctest --test-dir "$build" --output-on-failure --timeout 300 ${CTEST_PARALLEL:+-j "$CTEST_PARALLEL"}

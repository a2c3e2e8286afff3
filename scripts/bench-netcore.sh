#!/usr/bin/env bash
# Network-core receive benchmark under Wine: a local peer sends SIZE bytes (default
# 256 MiB) per connection; the benchmark compares a plain 1024-byte recv loop with a
# High connection and runs an OwnReceiveOnly connection at 393216 B/s.
# Usage: scripts/bench-netcore.sh [SIZE_BYTES] [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size=${1:-268435456}
build=${2:-$root/build}
source "$root/scripts/wine-env.sh"
bash "$root/scripts/setup.sh" >/dev/null
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" --target netcore_bench >/dev/null

portfile=$(mktemp)
python3 "$root/bench/loopback_sender.py" "$size" "$portfile" &
sender=$!
trap 'kill $sender 2>/dev/null || true; rm -f "$portfile"; wine_stop "$build/wineprefix"; display_stop' EXIT
for _ in $(seq 50); do [ -s "$portfile" ] && break; sleep 0.1; done
display_start
wine_start "$build/wineprefix"
"$root/scripts/wine-run.sh" "$build/wineprefix" "$build/bench/netcore_bench.exe" "$(cat "$portfile")"

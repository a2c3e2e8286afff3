#!/usr/bin/env bash
# Direct download benchmark: one large file (default 1 GiB) served by nginx on
# 127.0.0.1, fetched to the same disk by native curl and wget and by our direct
# download under Wine (high-speed mode), beside a plain 1024-byte recv loop under Wine;
# then our normal mode for a few seconds against its 393216 B/s limit.
# Usage: scripts/bench-direct.sh [SIZE_BYTES] [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size=${1:-1073741824}
build=${2:-$root/build}
source "$root/scripts/wine-env.sh"
source "$root/scripts/bench-lib.sh"
bash "$root/scripts/setup.sh" >/dev/null
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" --target direct_bench >/dev/null

work=$(mktemp -d /tmp/qzt-bench.XXXXXX)
mkdir -p "$work/www" "$work/out"
truncate -s "$size" "$work/www/big.bin"
port=$(bench_free_port)
bench_nginx_start "$work" "$work/www" "$port"
trap 'bench_cleanup "$work" "$build"' EXIT
url="http://127.0.0.1:$port/big.bin"

native() {  # name, command...
  local name=$1; shift
  rm -f "$work/out/"*
  bench_time "$work/time" "$@" || { echo "$name failed" >&2; exit 1; }
  [ "$(stat -c %s "$work/out/big.bin")" = "$size" ] || { echo "$name fetched a wrong size" >&2; exit 1; }
  read -r wall user sys rss < "$work/time"
  python3 -c "import sys; w,u,s,r=map(float,sys.argv[1:5]); n=int(sys.argv[5]); print(f'{sys.argv[6]:<20}{n/1e6/w:9.1f} MB/s  {u+s:6.2f} CPU s  peak {r/1024:.1f} MiB')" \
    "$wall" "$user" "$sys" "$rss" "$size" "$name"
  echo "$(python3 -c "import sys; print(int(sys.argv[1])/1e6/float(sys.argv[2]))" "$size" "$wall")" > "$work/$name.rate"
}
native curl curl -sf -o "$work/out/big.bin" "$url"
native wget wget -q -O "$work/out/big.bin" "$url"

display_start
wine_start "$build/wineprefix"
rm -f "$work/out/"*
"$root/scripts/wine-run.sh" "$build/wineprefix" "$build/bench/direct_bench.exe" plain 127.0.0.1 "$port" /big.bin
"$root/scripts/wine-run.sh" "$build/wineprefix" "$build/bench/direct_bench.exe" high "$url" "Z:${work//\//\\}\\out\\" | tee "$work/ours"
ours=$(awk '/high speed/ {print $4}' "$work/ours")
python3 -c "import sys; print(f'ours / curl: {float(sys.argv[1])/float(sys.argv[2]):.3f}')" "$ours" "$(cat "$work/curl.rate")"
rm -f "$work/out/"*
printf 'normal mode, bytes per second:'
"$root/scripts/wine-run.sh" "$build/wineprefix" "$build/bench/direct_bench.exe" normal "$url" "Z:${work//\//\\}\\out\\" 8

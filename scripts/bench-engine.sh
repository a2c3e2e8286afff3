#!/usr/bin/env bash
# Engine benchmark: one large file (default 1 GiB) served by nginx on 127.0.0.1, fetched
# to the same disk by the engine program under Wine in high-speed mode, beside native
# aria2c -x4 -s4, aria2c -x1 and curl; then many small files (default 1000 of 1 MiB)
# by the engine and by aria2c (4 at a time) and curl (one after the other). Reports
# MB/s, CPU seconds (also per GiB), peak memory and the ratio engine / aria2 -x4. The
# engine's CPU and peak resident memory are sampled from its Wine process; the CPU
# wineserver spent meanwhile is shown beside it. The engine is driven by
# bench/engine_bench.cpp, a client built from the protocol code.
# Usage: scripts/bench-engine.sh [SIZE_BYTES] [SMALL_COUNT] [BUILD_DIR] [-- ENGINE_OPTION...]
# ENGINE_ONLY=1 leaves out the native tools (to compare engine options).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size=${1:-1073741824}
count=${2:-1000}
build=${3:-$root/build}
shift $(( $# < 3 ? $# : 3 ))
[ "${1:-}" = "--" ] && shift
engine_options=("$@")
source "$root/scripts/wine-env.sh"
source "$root/scripts/bench-lib.sh"
bash "$root/scripts/setup.sh" >/dev/null
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" --target qzt_engine engine_bench >/dev/null

work=$(mktemp -d /tmp/qzt-bench.XXXXXX)
mkdir -p "$work/www/small" "$work/out"
chmod 755 "$work/www/small"
head -c "$size" /dev/urandom > "$work/www/big.bin"
for i in $(seq 0 $((count - 1))); do head -c 1048576 /dev/urandom > "$work/www/small/$(printf 'f%04d.bin' "$i")"; done
chmod 644 "$work/www/big.bin" "$work/www/small/"*
port=$(bench_free_port)
engine_port=$(bench_free_port)
bench_nginx_start "$work" "$work/www" "$port"
trap 'bench_cleanup "$work" "$build"' EXIT
base="http://127.0.0.1:$port"
small_bytes=$((count * 1048576))

report() {  # name, bytes, wall, user, sys, rss_kib
  python3 -c "import sys; n,w,u,s,r=int(sys.argv[2]),*map(float,sys.argv[3:7]); print(f'{sys.argv[1]:<24}{n/1e6/w:9.1f} MB/s  {u+s:6.2f} CPU s  {(u+s)/(n/2**30):6.2f} CPU s/GiB  peak {r/1024:.1f} MiB')" "$@"
}

native() {  # name, bytes, command...
  local name=$1 bytes=$2; shift 2
  rm -rf "$work/out"; mkdir -p "$work/out"
  bench_time "$work/time" "$@" || { echo "$name failed" >&2; exit 1; }
  read -r wall user sys rss < "$work/time"
  report "$name" "$bytes" "$wall" "$user" "$sys" "$rss"
  python3 -c "import sys; print(int(sys.argv[1])/1e6/float(sys.argv[2]))" "$bytes" "$wall" > "$work/$name.rate"
}

# CPU ticks of a process so far (utime + stime).
ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }

# The first process matching the pattern that runs in this build's Wine prefix (other
# work on the machine may run Wine too).
ours() {
  local p
  for p in $(pgrep -f "$1" || true); do
    tr '\0' '\n' < "/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$build/wineprefix" && { echo "$p"; return; }
  done
  echo 0
}

# Samples the engine's Wine process until it ends: "ticks peak_kib" in $work/sample.
sample_engine() {
  local pid=""
  for _ in $(seq 400); do pid=$(ours '^[^ ]*QZTDownloadV32.exe'); [ "$pid" != 0 ] && break; sleep 0.05; done
  [ "$pid" != 0 ] || return 0
  while [ -r "/proc/$pid/stat" ]; do
    local t h
    t=$(ticks "$pid"); h=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$h" ] && echo "$t $h" > "$work/sample"
    sleep 0.1
  done
}

engine() {  # name, url, count
  rm -rf "$work/out" "$work/sample"; mkdir -p "$work/out"
  local server before
  server=$(ours wineserver); before=$(ticks "$server")
  sample_engine & local sampler=$!
  "$root/scripts/wine-run.sh" "$build/wineprefix" "$build/bench/engine_bench.exe" "$engine_exe" "$engine_port" "$winout" \
    "$2" "$3" "${engine_options[@]}" > "$work/engine" || { echo "$1 failed" >&2; exit 1; }
  wait "$sampler" || true
  read -r bytes seconds < "$work/engine"
  read -r cpu peak < "$work/sample"
  local hz; hz=$(getconf CLK_TCK)
  python3 -c "import sys; n,w,c,p,s,hz=int(sys.argv[2]),float(sys.argv[3]),int(sys.argv[4]),int(sys.argv[5]),int(sys.argv[6]),int(sys.argv[7]); print(f'{sys.argv[1]:<24}{n/1e6/w:9.1f} MB/s  {c/hz:6.2f} CPU s  {c/hz/(n/2**30):6.2f} CPU s/GiB  peak {p/1024:.1f} MiB  (wineserver {s/hz:.2f} CPU s)')" \
    "$1" "$bytes" "$seconds" "$cpu" "$peak" "$(( $(ticks "$server") - before ))" "$hz"
  python3 -c "import sys; print(int(sys.argv[1])/1e6/float(sys.argv[2]))" "$bytes" "$seconds" > "$work/engine.rate"
}

check_big() {
  cmp -s "$work/www/big.bin" "$work/out/big.bin" || { echo "$1: the file differs from the server's" >&2; exit 1; }
}

display_start
wine_start "$build/wineprefix"
winout="Z:${work//\//\\}\\out\\"
engine_exe="Z:${build//\//\\}\\engine\\QZTDownloadV32.exe"
aria=(aria2c -q --allow-overwrite=true --auto-file-renaming=false -d "$work/out")

echo "one file of $size bytes:"
if [ -z "${ENGINE_ONLY:-}" ]; then
  native "aria2c -x4 -s4" "$size" "${aria[@]}" -x4 -s4 -o big.bin "$base/big.bin"; check_big aria2-x4
  cp "$work/aria2c -x4 -s4.rate" "$work/aria4.rate"
  native "aria2c -x1" "$size" "${aria[@]}" -x1 -s1 -o big.bin "$base/big.bin"; check_big aria2-x1
  native "curl" "$size" curl -sf -o "$work/out/big.bin" "$base/big.bin"; check_big curl
fi
engine "engine (high speed)" "$base/big.bin" 1
check_big engine
[ -f "$work/aria4.rate" ] && python3 -c "import sys; print(f'engine / aria2c -x4: {float(sys.argv[1])/float(sys.argv[2]):.2f}')" \
  "$(cat "$work/engine.rate")" "$(cat "$work/aria4.rate")"

echo "$count files of 1 MiB:"
if [ -z "${ENGINE_ONLY:-}" ]; then
  for i in $(seq 0 $((count - 1))); do f=$(printf 'f%04d.bin' "$i"); echo "$base/small/$f"; done > "$work/list"
  native "aria2c -j4 -x1" "$small_bytes" "${aria[@]}" -j4 -x1 -i "$work/list"
  for i in $(seq 0 $((count - 1))); do f=$(printf 'f%04d.bin' "$i"); printf 'url = "%s/small/%s"\noutput = "%s/out/%s"\n' "$base" "$f" "$work" "$f"; done > "$work/curl.cfg"
  native "curl (one by one)" "$small_bytes" curl -sf -K "$work/curl.cfg"
fi
engine "engine (high speed)" "$base/small/f%04d.bin" "$count"
diff -rq "$work/www/small" "$work/out" >/dev/null || { echo "engine: small files differ from the server's" >&2; exit 1; }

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
# ENGINE_ONLY=1 leaves out the native tools (to compare engine options). COUNT 0 leaves
# out the small files. BENCH_NGINX_DIRECTIVES go into nginx's http block (e.g.
# "limit_rate 10000000;" for a CDN that caps each connection); BENCH_PEERS lists the
# native tools of the one-file run (default: aria2-x4 aria2-x1 curl wget); BENCH_TABLE
# names the rows given to scripts/bench.sh (bench-lib.sh's bench_result).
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
chmod 644 "$work/www/big.bin"
[ "$count" -gt 0 ] && chmod 644 "$work/www/small/"*
port=$(bench_free_port)
engine_port=$(bench_free_port)
bench_nginx_start "$work" "$work/www" "$port" "${BENCH_NGINX_DIRECTIVES:-}"
trap 'bench_cleanup "$work" "$build"' EXIT
base="http://127.0.0.1:$port"
small_bytes=$((count * 1048576))

table=${BENCH_TABLE:-engine}
peers=${BENCH_PEERS:-aria2-x4 aria2-x1 curl wget}

report() {  # what, name, bytes, wall, cpu_s, rss_kib[, note]
  python3 -c "import sys; n,w,c,r=int(sys.argv[2]),*map(float,sys.argv[3:6]); print(f'{sys.argv[1]:<24}{n/1e6/w:9.1f} MB/s  {c:6.2f} CPU s  {c/(n/2**30):6.2f} CPU s/GiB  peak {r/1024:.1f} MiB {sys.argv[6]}')" \
    "$2" "$3" "$4" "$5" "$6" "${7:-}"
  bench_result "$table $1" "$2" "$(python3 -c "import sys; print(f'{int(sys.argv[1])/1e6/float(sys.argv[2]):.1f}')" "$3" "$4")" \
    "$(python3 -c "import sys; print(f'{float(sys.argv[2])/(int(sys.argv[1])/2**30):.2f}')" "$3" "$5")" \
    "$(python3 -c "import sys; print(f'{int(sys.argv[1])/1024:.1f}')" "$6")" "${7:-}"
}

native() {  # what, name, bytes, command...
  local what=$1 name=$2 bytes=$3; shift 3
  rm -rf "$work/out"; mkdir -p "$work/out"
  bench_time "$work/time" "$@" || { echo "$name failed" >&2; exit 1; }
  read -r wall user sys rss < "$work/time"
  report "$what" "$name" "$bytes" "$wall" "$(python3 -c "print($user + $sys)")" "$rss"
  python3 -c "import sys; print(int(sys.argv[1])/1e6/float(sys.argv[2]))" "$bytes" "$wall" > "$work/$name.rate"
}

# The engine's CPU (its Wine process, sampled from /proc, and what the wineserver spent
# meanwhile: Windows' process times of another process read nothing under Wine).
engine() {  # what, name, url, count
  rm -rf "$work/out" "$work/sample"; mkdir -p "$work/out"
  local server before hz
  server=$(bench_wine_pid wineserver "$build/wineprefix"); before=$(bench_ticks "$server")
  bench_sample '^[^ ]*QZTDownloadV32.exe' "$build/wineprefix" "$work/sample" & local sampler=$!
  "$root/scripts/wine-run.sh" "$build/wineprefix" "$build/bench/engine_bench.exe" "$engine_exe" "$engine_port" "$winout" \
    "$3" "$4" "${engine_options[@]}" > "$work/engine" || { echo "$2 failed" >&2; exit 1; }
  wait "$sampler" || true
  read -r bytes seconds < "$work/engine"
  read -r cpu peak < "$work/sample"
  hz=$(getconf CLK_TCK)
  local own=$((cpu)) wineserver=$(( $(bench_ticks "$server") - before ))
  report "$1" "$2" "$bytes" "$seconds" "$(python3 -c "print(($own + $wineserver) / $hz)")" "$peak" \
    "$(python3 -c "print(f'(wineserver {$wineserver / $hz:.2f} CPU s included)')")"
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

has_peer() { [[ " $peers " == *" $1 "* ]]; }

echo "one file of $size bytes:"
big="one file of $size bytes"
if [ -z "${ENGINE_ONLY:-}" ]; then
  if has_peer aria2-x4; then
    native "$big" "aria2c -x4 -s4" "$size" "${aria[@]}" -x4 -s4 -o big.bin "$base/big.bin"; check_big aria2-x4
    cp "$work/aria2c -x4 -s4.rate" "$work/aria4.rate"
  fi
  if has_peer aria2-x1; then native "$big" "aria2c -x1" "$size" "${aria[@]}" -x1 -s1 -o big.bin "$base/big.bin"; check_big aria2-x1; fi
  if has_peer curl; then native "$big" "curl" "$size" curl -sf -o "$work/out/big.bin" "$base/big.bin"; check_big curl; fi
  if has_peer wget; then native "$big" "wget" "$size" wget -q -O "$work/out/big.bin" "$base/big.bin"; check_big wget; fi
fi
engine "$big" "ours: engine (high speed)" "$base/big.bin" 1
check_big engine
[ -f "$work/aria4.rate" ] && python3 -c "import sys; print(f'engine / aria2c -x4: {float(sys.argv[1])/float(sys.argv[2]):.2f}')" \
  "$(cat "$work/engine.rate")" "$(cat "$work/aria4.rate")"

[ "$count" -gt 0 ] || exit 0
echo "$count files of 1 MiB:"
many="$count files of 1 MiB"
if [ -z "${ENGINE_ONLY:-}" ]; then
  for i in $(seq 0 $((count - 1))); do f=$(printf 'f%04d.bin' "$i"); echo "$base/small/$f"; done > "$work/list"
  native "$many" "aria2c -j4 -x1" "$small_bytes" "${aria[@]}" -j4 -x1 -i "$work/list"
  for i in $(seq 0 $((count - 1))); do f=$(printf 'f%04d.bin' "$i"); printf 'url = "%s/small/%s"\noutput = "%s/out/%s"\n' "$base" "$f" "$work" "$f"; done > "$work/curl.cfg"
  native "$many" "curl (one by one)" "$small_bytes" curl -sf -K "$work/curl.cfg"
  rm -rf "$work/out"; mkdir -p "$work/out"
  (cd "$work/out" && bench_time "$work/time" wget -q -i "$work/list") || { echo "wget failed" >&2; exit 1; }
  read -r wall user sys rss < "$work/time"
  report "$many" "wget (one by one)" "$small_bytes" "$wall" "$(python3 -c "print($user + $sys)")" "$rss"
fi
engine "$many" "ours: engine (high speed)" "$base/small/f%04d.bin" "$count"
diff -rq "$work/www/small" "$work/out" >/dev/null || { echo "engine: small files differ from the server's" >&2; exit 1; }

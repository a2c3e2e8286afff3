#!/usr/bin/env bash
# Engine benchmark: one large file (default 1 GiB) served by nginx on 127.0.0.1, fetched
# to the same disk by native aria2c -x4 -s4, aria2c -x1, curl and wget, and by ours: a
# job through the library's call interface in high-speed mode, which hands it to the
# engine program under Wine (bench/library_bench.cpp; the library installs the engine
# from the update set that the same nginx serves as the update server, before the
# measured runs, and starts it, as in the launcher); then many small files (default
# 1000 of 1 MiB) by aria2c (4 at a time), curl and wget (one after the other) and ours.
# Beside ours, the engine alone, driven over its protocol by bench/engine_bench.cpp,
# shows what the library adds. Reports MB/s, CPU seconds (also per GiB), peak memory
# and the ratio ours / aria2 -x4. The engine's CPU and peak resident memory are
# sampled from its Wine process; ours adds the library's process and the CPU the
# wineserver spent meanwhile.
# Usage: scripts/bench-engine.sh [SIZE_BYTES] [SMALL_COUNT] [BUILD_DIR] [-- ENGINE_OPTION...]
# ENGINE_ONLY=1 leaves out the native tools and the library (to compare engine options,
# which go to the engine alone). COUNT 0 leaves out the small files.
# BENCH_NGINX_DIRECTIVES go into nginx's http block (e.g. "limit_rate 10000000;" for a
# CDN that caps each connection); BENCH_PEERS lists the native tools of the one-file run
# (default: aria2-x4 aria2-x1 curl wget); BENCH_TABLE names the rows given to
# scripts/bench.sh (bench-lib.sh's bench_result).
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
cmake --build "$build" --target qzt_engine engine_bench library_bench engine_update_set >/dev/null

work=$(mktemp -d /tmp/qzt-bench.XXXXXX)
mkdir -p "$work/www/small" "$work/out"
chmod 755 "$work/www/small"
head -c "$size" /dev/urandom > "$work/www/big.bin"
for i in $(seq 0 $((count - 1))); do head -c 1048576 /dev/urandom > "$work/www/small/$(printf 'f%04d.bin' "$i")"; done
chmod 644 "$work/www/big.bin"
[ "$count" -gt 0 ] && chmod 644 "$work/www/small/"*
head -c 1024 /dev/urandom > "$work/www/warm.bin"
chmod 644 "$work/www/warm.bin"
port=$(bench_free_port)
engine_port=$(bench_free_port)
update_port=$(bench_free_port)
# The update server: the build's update set, its manifest pointing at this server.
cp -r "$build/engine/update" "$work/update"
manifest=$work/update/velmor/qztdownload/update/v3_32/qztdownload_updater_test.xml
sed -i "s|@UPDATE_BASE@|http://127.0.0.1:$update_port|g" "$manifest"
chmod -R a+rX "$work/update"
bench_nginx_start "$work" "$work/www" "$port" "${BENCH_NGINX_DIRECTIVES:-}" \
  "server { listen 127.0.0.1:$update_port; root $work/update; }"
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
}

# The engine the library started stays up after a job: ended, so that every measured
# job starts its own, as a launcher does when none runs.
stop_engine() {
  local p
  p=$(bench_wine_pid '^[^ ]*QZTDownloadV32.exe' "$build/wineprefix")
  [ "$p" = 0 ] || kill -KILL "$p" 2>/dev/null || true
}

# Ours: the library's job handed to the engine. CPU: the library's process (its own
# count), the engine's (sampled) and the wineserver's meanwhile; peak: the two processes'
# peaks added.
library() {  # what, name, url, count
  rm -rf "$work/out" "$work/sample"; mkdir -p "$work/out"
  local server before hz
  server=$(bench_wine_pid wineserver "$build/wineprefix"); before=$(bench_ticks "$server")
  bench_sample '^[^ ]*QZTDownloadV32.exe' "$build/wineprefix" "$work/sample" & local sampler=$!
  "$root/scripts/wine-run.sh" "$build/wineprefix" "$build/bench/library_bench.exe" engine "$update_port" "$engine_port" \
    "$winout" "$3" "$4" > "$work/library" || { cat "$work/library"; echo "$2 failed" >&2; exit 1; }
  stop_engine
  wait "$sampler" 2>/dev/null || true
  hz=$(getconf CLK_TCK)
  read -r engine_ticks engine_peak < "$work/sample"
  local wineserver=$(( $(bench_ticks "$server") - before ))
  python3 - "$work/library" "$engine_ticks" "$engine_peak" "$wineserver" "$hz" > "$work/line" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
m = re.search(r"([\d.]+) CPU s\s+peak ([\d.]+) MiB\s+\((\d+) bytes in ([\d.]+) s\)", text)
engine_ticks, engine_peak_kib, server, hz = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
cpu = float(m[1]) + (engine_ticks + server) / hz
print(m[3], m[4], f"{cpu:.2f}", int(float(m[2]) * 1024 + engine_peak_kib),
      f"(engine {engine_ticks / hz:.2f} + library {float(m[1]):.2f} + wineserver {server / hz:.2f} CPU s; "
      f"peak engine {engine_peak_kib / 1024:.1f} + library {float(m[2]):.1f} MiB)")
PY
  read -r bytes seconds cpu peak note < "$work/line"
  report "$1" "$2" "$bytes" "$seconds" "$cpu" "$peak" "$note"
  python3 -c "import sys; print(int(sys.argv[1])/1e6/float(sys.argv[2]))" "$bytes" "$seconds" > "$work/ours.rate"
}

ratio() {  # what
  [ -f "$work/aria4.rate" ] && [ -f "$work/ours.rate" ] &&
    python3 -c "import sys; print(f'ours / aria2c -x4: {float(sys.argv[1])/float(sys.argv[2]):.2f}')" \
      "$(cat "$work/ours.rate")" "$(cat "$work/aria4.rate")"
  return 0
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
engine "$big" "engine alone (its protocol, high speed)" "$base/big.bin" 1
check_big "the engine alone"
if [ -z "${ENGINE_ONLY:-}" ]; then
  # The library installs the engine with a first job, outside the measure.
  "$root/scripts/wine-run.sh" "$build/wineprefix" "$build/bench/library_bench.exe" engine "$update_port" "$engine_port" \
    "$winout" "$base/warm.bin" 1 > "$work/warm" || { cat "$work/warm"; echo "the engine's installation failed" >&2; exit 1; }
  stop_engine
  library "$big" "ours: library + engine (high speed)" "$base/big.bin" 1
  check_big ours
  ratio
fi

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
engine "$many" "engine alone (its protocol, high speed)" "$base/small/f%04d.bin" "$count"
diff -rq "$work/www/small" "$work/out" >/dev/null || { echo "the engine alone: small files differ from the server's" >&2; exit 1; }
if [ -z "${ENGINE_ONLY:-}" ]; then
  library "$many" "ours: library + engine (high speed)" "$base/small/f%04d.bin" "$count"
  diff -rq "$work/www/small" "$work/out" >/dev/null || { echo "ours: small files differ from the server's" >&2; exit 1; }
fi

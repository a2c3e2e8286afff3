#!/usr/bin/env bash
# Direct download benchmark: one large file (default 1 GiB) served by nginx on
# 127.0.0.1, fetched to the same disk by native curl and wget and by our direct
# download under Wine (high-speed mode), beside a plain 1024-byte recv loop under Wine
# (the ceiling of any reader in 1024-byte pieces there); then our normal mode for a few
# seconds against its 393216 B/s limit, and a resume: the direct download killed half
# way and started again, with the bytes the server sent twice.
# Ours and the plain loop count the wineserver's CPU meanwhile too, and also give their
# rate from the first byte (ours spends its first second on the size check and on the
# connection's opening budget, which the first tick fills). The plain loop and ours run
# again with Wine held to one core. BENCH_ROUNDS (default 1) repeats the plain loop and
# ours in turn (the machine may be shared).
# Usage: scripts/bench-direct.sh [SIZE_BYTES] [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size=${1:-1073741824}
build=${2:-$root/build}
source "$root/scripts/wine-env.sh"
source "$root/scripts/bench-lib.sh"
bash "$root/scripts/setup.sh" >/dev/null
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" --target library_bench >/dev/null

work=$(mktemp -d /tmp/qzt-bench.XXXXXX)
mkdir -p "$work/www" "$work/out"
truncate -s "$size" "$work/www/big.bin"
port=$(bench_free_port)
bench_nginx_start "$work" "$work/www" "$port"
trap 'bench_cleanup "$work" "$build"' EXIT
url="http://127.0.0.1:$port/big.bin"
winout="Z:${work//\//\\}\\out\\"
table="direct path: one file of $size bytes"

native() {  # name, command...
  local name=$1; shift
  rm -f "$work/out/"*
  bench_time "$work/time" "$@" || { echo "$name failed" >&2; exit 1; }
  [ "$(stat -c %s "$work/out/big.bin")" = "$size" ] || { echo "$name fetched a wrong size" >&2; exit 1; }
  read -r wall user sys rss < "$work/time"
  python3 - "$name" "$wall" "$user" "$sys" "$rss" "$size" > "$work/line" <<'PY'
import sys
name, w, u, s, r, n = sys.argv[1], *map(float, sys.argv[2:6]), int(sys.argv[6])
print(f"{name}\t{n/1e6/w:.1f}\t{(u+s)/(n/2**30):.2f}\t{r/1024:.1f}\t")
PY
  bench_result "$table" "$(cat "$work/line")"
  tr '\t' ' ' < "$work/line"
}

# A Wine run of library_bench: its line, with the wineserver's CPU meanwhile added, into
# TABLE; its rate from the first byte into TABLE's "from the first byte" table. $pin
# (empty, or a taskset command) runs it on the cores the wineserver was started on.
wine_bench() {  # table, name, library_bench arguments...
  local table=$1 name=$2; shift 2
  local server before hz
  rm -f "$work/out/"*
  server=$(bench_wine_pid wineserver "$build/wineprefix"); before=$(bench_ticks "$server")
  $pin "$root/scripts/wine-run.sh" "$build/wineprefix" "$build/bench/library_bench.exe" "$@" > "$work/run" || { cat "$work/run"; echo "$name failed" >&2; exit 1; }
  hz=$(getconf CLK_TCK)
  python3 - "$name" "$(( $(bench_ticks "$server") - before ))" "$hz" "$work/run" > "$work/line" <<'PY'
import re, sys
name, server, hz = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
text = open(sys.argv[4]).read()
m = re.search(r"([\d.]+) CPU s\s+peak ([\d.]+) MiB\s+\((\d+) bytes in ([\d.]+) s\)", text)
gap = re.search(r"longest timer gap (\d+) ms", text)
first = re.search(r"from the first byte ([\d.]+) MB/s", text)
cpu, peak, n, secs = float(m[1]), float(m[2]), int(m[3]), float(m[4])
total = cpu + server / hz
note = f"wineserver {server/hz:.2f} CPU s included" + (f"; longest timer gap {gap[1]} ms" if gap else "")
print(f"{name}\t{n/1e6/secs:.1f}\t{total/(n/2**30):.2f}\t{peak:.1f}\t{note}")
print(f"{name}\t{first[1]}\t\t\t{n/1e6/secs:.1f} MB/s over the whole run")
PY
  bench_result "$table" "$(head -1 "$work/line")"
  bench_result "$table, from the first byte" "$(tail -1 "$work/line")"
  head -1 "$work/line" | tr '\t' ' '
}

# Rounds of the plain loop and ours in turn (the machine may be shared), each checked.
wine_rounds() {  # table
  for round in $(seq "${BENCH_ROUNDS:-1}"); do
    wine_bench "$1" "plain 1024-byte recv loop (Wine)" plain 127.0.0.1 "$port" /big.bin
    wine_bench "$1" "ours: direct path (high speed)" high "$url" "$winout"
    cmp -s <(head -c 1048576 "$work/out/big.bin") <(head -c 1048576 "$work/www/big.bin") || { echo "ours: wrong bytes" >&2; exit 1; }
  done
}

native curl curl -sf -o "$work/out/big.bin" "$url"
native wget wget -q -O "$work/out/big.bin" "$url"

display_start
pin=
wine_start "$build/wineprefix"
wine_rounds "$table"

# The same on one core: the Wine process and its wineserver share core 1 (nginx runs
# where it likes). Every Wine read is a request to the wineserver and back; on two cores
# each one may wake the other core, which costs far more in a virtual machine than the
# work itself, so the run on one core shows the cost of the code rather than of the
# wake-ups.
if [ "$(nproc)" -gt 1 ]; then
  wine_stop "$build/wineprefix"
  pin="taskset -c 1"
  $pin bash -c "source '$root/scripts/wine-env.sh'; wine_start '$build/wineprefix'"
  wine_rounds "direct path on one core: one file of $size bytes"
  wine_stop "$build/wineprefix"
  pin=
  wine_start "$build/wineprefix"
fi

rm -f "$work/out/"*
printf 'normal mode, bytes per second:'
"$root/scripts/wine-run.sh" "$build/wineprefix" "$build/bench/library_bench.exe" normal "$url" "$winout" 8 | tee "$work/normal"
rate=$(awk '/after the first second/ {print $4}' "$work/normal")
bench_result "direct path: normal mode" "ours: normal mode" "$rate" "$(grep -o '^ [0-9 ]*' "$work/normal" | head -1 | xargs)"

# Resume: killed once half the file is on disk, then started again; the server's bytes
# for the file over both runs, beyond the file's size, were fetched again (the size
# checks' closed requests included).
rm -f "$work/out/"*
before=$(bench_served "$work" /big.bin)
first_line=$(( $(wc -l < "$work/access.log") + 1 ))
"$root/scripts/wine-run.sh" "$build/wineprefix" "$build/bench/library_bench.exe" high "$url" "$winout" >/dev/null &
runner=$!
for _ in $(seq 6000); do
  [ "$(stat -c %s "$work/out/big.bin" 2>/dev/null || echo 0)" -ge $((size / 2)) ] && break
  kill -0 "$runner" 2>/dev/null || break
  sleep 0.05
done
kill -KILL "$(bench_wine_pid '^[^ ]*library_bench.exe' "$build/wineprefix")" 2>/dev/null || true
wait "$runner" 2>/dev/null || true
kept=$(stat -c %s "$work/out/big.bin")
start=$(date +%s.%N)
"$root/scripts/wine-run.sh" "$build/wineprefix" "$build/bench/library_bench.exe" high "$url" "$winout" >/dev/null
end=$(date +%s.%N)
[ "$(stat -c %s "$work/out/big.bin")" = "$size" ] || { echo "resume: wrong size" >&2; exit 1; }
served=$(( $(bench_served "$work" /big.bin) - before ))
python3 - "$size" "$kept" "$served" "$start" "$end" > "$work/line" <<'PY'
import sys
size, kept, served = map(int, sys.argv[1:4])
secs = float(sys.argv[5]) - float(sys.argv[4])
again = served - size
print(f"ours: direct path killed at {kept/size:.0%}\t{secs:.1f}\t{again}\t{again/size:.3%}")
PY
bench_result "resume" "$(cat "$work/line")"
echo "resume: $(tr '\t' ' ' < "$work/line") (seconds to finish, bytes fetched again, share)"
echo "the server's answers for the file in both runs (status, body bytes sent, Range):"
tail -n +"$first_line" "$work/access.log" | awk '$4 == "/big.bin" {print $1, $2, $3}' |
  while read -r status bytes range; do
    echo "  $status $bytes $range"
    bench_result "resume: the server's answers for the file" "$status" "$bytes" "$range"
  done

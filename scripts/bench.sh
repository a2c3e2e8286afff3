#!/usr/bin/env bash
# Every benchmark in one run, then the report: BENCHMARKS.md (a table per benchmark, the
# machine, the date, ratios against the peers of the same run) and its charts
# (docs/bench-*.png, gnuplot). Each part is one of the benchmark scripts:
#   bench-engine.sh   the engine path against aria2c -x4 -s4, aria2c -x1, curl and wget:
#                     one large file, then many files of 1 MiB
#   bench-direct.sh   the direct path against the plain 1024-byte recv loop (and curl,
#                     wget); the normal mode's rate; the resume of a file killed half way
#   bench-startup.sh  the launcher from its start to the Ready window, per file-list length
#   bench-engine.sh   again against an nginx that caps each connection at 10 MB/s
#                     (limit_rate), beside aria2c -x4 and curl; with a 40 ms round trip too
#                     where the kernel offers tc netem (in a network namespace of its own)
# Usage: scripts/bench.sh [BUILD_DIR]
# Settings: QZT_BENCH_SIZE (bytes of the large file, default 1 GiB), QZT_BENCH_COUNT
# (1 MiB files, default 1000), QZT_BENCH_CAPPED_SIZE (the capped run's file, default
# 256 MiB), QZT_BENCH_STARTUP_COUNTS (default "100 1000 10000"), QZT_BENCH_ROUNDS (rounds
# of the direct path and its yardstick, default 2).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
size=${QZT_BENCH_SIZE:-1073741824}
count=${QZT_BENCH_COUNT:-1000}
capped=${QZT_BENCH_CAPPED_SIZE:-268435456}
read -r -a startup_counts <<< "${QZT_BENCH_STARTUP_COUNTS:-100 1000 10000}"

bash "$root/scripts/setup.sh" >/dev/null
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" -j "${QZT_BUILD_JOBS:-2}" \
  --target library_bench engine_bench qzt_engine brumar_test window_driver >/dev/null

out=$(mktemp -d /tmp/qzt-bench-report.XXXXXX)
trap 'rm -rf "$out"' EXIT
export BENCH_RESULTS=$out/results.tsv
: > "$BENCH_RESULTS"
: > "$out/notes"
started=$(date +%s)

# What else ran: other work on the machine (e.g. reniced background jobs) skews figures.
busy=$(ps -eo ni=,pcpu=,comm= | awk '$2 > 20 {print $3 " (nice " $1 ", " $2 "% CPU)"}' | sort -u | paste -sd ', ' || true)
{
  echo "model: $(lscpu | sed -n 's/^Model name: *//p')"
  echo "cores: $(nproc); memory: $(free -g | awk '/^Mem/ {print $2}') GiB; kernel: $(uname -r)"
  echo "wine: $(wine --version 2>/dev/null); nginx: $(nginx -v 2>&1 | sed 's/.*: //')"
  echo "aria2c: $(aria2c --version | head -1); curl: $(curl --version | head -1 | cut -d' ' -f1-2); wget: $(wget --version | head -1 | cut -d' ' -f1-3)"
  echo "disk under /tmp: $(df -hT /tmp | awk 'NR == 2 {print $2 ", " $3}')"
  echo "busy at the start besides this run: ${busy:-nothing}"
} > "$out/machine"

# A part that fails is named in the report's notes; the others still run.
part() {  # title, command...
  echo "== $1"
  "${@:2}" || echo "$1: the benchmark failed (exit $?); its rows are missing or partial." | tee -a "$out/notes"
}
capped_run() {  # table, command prefix...
  BENCH_TABLE=$1 BENCH_PEERS="aria2-x4 curl" BENCH_NGINX_DIRECTIVES="limit_rate 10000000;" \
    "${@:2}" bash "$root/scripts/bench-engine.sh" "$capped" 0 "$build"
}
part "engine path" env BENCH_TABLE="engine path" bash "$root/scripts/bench-engine.sh" "$size" "$count" "$build"
part "direct path" env BENCH_ROUNDS="${QZT_BENCH_ROUNDS:-2}" bash "$root/scripts/bench-direct.sh" "$size" "$build"
part "start-up" bash "$root/scripts/bench-startup.sh" "$build" "${startup_counts[@]}"
part "a CDN that caps each connection" capped_run "10 MB/s per connection"
if unshare -n bash -c 'ip link set lo up && tc qdisc add dev lo root netem delay 20ms' 2>/dev/null; then
  part "the same with a 40 ms round trip" capped_run "10 MB/s per connection, 40 ms round trip" unshare -n env \
    bash -c 'ip link set lo up && tc qdisc add dev lo root netem delay 20ms && exec "$0" "$@"'
else
  echo "tc netem is not available on this kernel ($(uname -r)): the 40 ms round-trip run was left out." | tee -a "$out/notes"
fi

echo "Settings of this run: QZT_BENCH_SIZE=$size, QZT_BENCH_COUNT=$count, QZT_BENCH_CAPPED_SIZE=$capped, QZT_BENCH_STARTUP_COUNTS=\"${startup_counts[*]}\", QZT_BENCH_ROUNDS=${QZT_BENCH_ROUNDS:-2}." >> "$out/notes"
echo "Whole run: $(( ($(date +%s) - started) / 60 )) min $(( ($(date +%s) - started) % 60 )) s." >> "$out/notes"
cp "$BENCH_RESULTS" "$build/bench-results.tsv"  # the rows, for a report written again by hand
python3 "$root/scripts/bench-report.py" "$BENCH_RESULTS" "$out/machine" "$out/notes" "$root/BENCHMARKS.md" "$root/docs"
echo "wrote $root/BENCHMARKS.md and $root/docs/bench-*.png"

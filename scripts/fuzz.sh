#!/usr/bin/env bash
# Builds the native fuzz targets (fuzz/) and fuzzes each for SECONDS (default 60), at
# most QZT_FUZZ_JOBS (default 2) at a time, at the lowest CPU priority. Prints per target
# the seconds, executions, executions per second, corpus size, coverage and findings.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]   (default: every target)
#
# Each target starts from its seeds (fuzz/corpus/TARGET/) and a working corpus of its
# own that grows from run to run (BUILD/corpus/TARGET/, not tracked). An input that
# crashes or breaks a promise is written to BUILD/findings/TARGET/; once the product code
# is mended, copy it into fuzz/corpus/TARGET/ so that the test suite keeps running it.
# BUILD is QZT_FUZZ_BUILD, by default build/fuzz-native.
set -euo pipefail
source "$(dirname "$0")/fuzz-lib.sh"
seconds=${1:-60}
shift || true
build=$(realpath -m "${QZT_FUZZ_BUILD:-$fuzz_root/build/fuzz-native}")
jobs=${QZT_FUZZ_JOBS:-2}

# The build takes the machine's shared build lock; QZT_FUZZ_SKIP_BUILD=1 fuzzes the
# targets already built (by scripts/fuzz-corpus.sh, say) without waiting for it.
if [ "${QZT_FUZZ_SKIP_BUILD:-0}" != 1 ]; then
  flock /tmp/qzt-cpu.lock bash -c "source '$fuzz_root/scripts/fuzz-lib.sh' && fuzz_build '$build'"
fi
if (($#)); then targets=("$@"); else mapfile -t targets < <(fuzz_targets "$build"); fi

# run_target NAME: one fuzzing run; its log is BUILD/logs/NAME.log.
run_target() {
  local name=$1
  local work=$build/corpus/$name findings=$build/findings/$name
  mkdir -p "$work" "$findings" "$build/logs"
  nice -n 19 "$build/$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$work" "$fuzz_root/fuzz/corpus/$name" \
    >"$build/logs/$name.log" 2>&1 || true
}

# report NAME: one line from the run's log and its findings folder.
report() {
  local name=$1 log=$build/logs/$1.log
  local runs rate time last corpus cov ft found
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n1)
  time=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | tail -n1 | awk '{print $5}')
  last=$(grep -E '^#[0-9]+' "$log" | tail -n1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corpus=$(sed -n 's/.* corp: \([0-9]*\/[0-9]*[a-zA-Z]*\).*/\1/p' <<<"$last")
  found=$(find "$build/findings/$name" -type f -newer "$build/logs/$name.started" | wc -l)
  printf '%-16s %7s s %12s execs %9s exec/s  corpus %-12s cov %-6s ft %-7s findings %s\n' \
    "$name" "${time:-?}" "${runs:-?}" "${rate:-?}" "${corpus:-?}" "${cov:-?}" "${ft:-?}" "$found"
  if ((found)); then
    grep -E '^(==[0-9]+==ERROR|SUMMARY|broken promise|.*runtime error)' "$log" | head -n 5 | sed 's/^/    /'
    find "$build/findings/$name" -type f -newer "$build/logs/$name.started" | sed 's/^/    input: /'
  fi
  return $((found > 0))
}

status=0
running=()
for name in "${targets[@]}"; do
  [ -x "$build/$name" ] || { echo "fuzz: no target $name" >&2; exit 2; }
  while ((${#running[@]} >= jobs)); do
    wait -n || true
    alive=()
    for pid in "${running[@]}"; do kill -0 "$pid" 2>/dev/null && alive+=("$pid"); done
    running=("${alive[@]}")
  done
  mkdir -p "$build/logs" && touch "$build/logs/$name.started"
  run_target "$name" &
  running+=($!)
done
wait
for name in "${targets[@]}"; do report "$name" || status=1; done
exit $status

#!/usr/bin/env bash
# Builds the native fuzz targets and runs each once over every input of its corpus
# (fuzz/corpus/TARGET/): the seeds and the inputs of earlier findings. Fast and
# deterministic: no mutation, so a finding whose input is kept there stays mended.
# Usage: scripts/fuzz-corpus.sh [BUILD_DIR]   (the targets go to BUILD_DIR/fuzz-native)
set -euo pipefail
source "$(dirname "$0")/fuzz-lib.sh"
build=$(realpath -m "${1:-$fuzz_root/build}")/fuzz-native

fuzz_build "$build"
failed=0
while read -r target; do
  corpus=$fuzz_root/fuzz/corpus/$target
  mapfile -t inputs < <(find "$corpus" -type f | sort)
  if ((${#inputs[@]} == 0)); then
    echo "$target: no corpus in $corpus" >&2
    failed=1
    continue
  fi
  log=$build/corpus-$target.log
  if "$build/$target" -runs=1 "${inputs[@]}" >"$log" 2>&1; then
    echo "$target: ${#inputs[@]} inputs passed"
  else
    echo "$target: FAILED over its corpus (log $log):" >&2
    tail -n 40 "$log" >&2
    failed=1
  fi
done < <(fuzz_targets "$build")
exit $failed

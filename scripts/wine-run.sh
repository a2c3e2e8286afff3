#!/usr/bin/env bash
# Runs one Windows program under Wine in the build's private prefix.
# Usage: wine-run.sh PREFIX PROGRAM.exe [ARGS...]
# CTest uses this as the cross-compiling emulator. Wine's console ends lines with
# CR LF; the CR is stripped so that CTest and people read plain lines.
#
# A program that fails within a second without writing a single line never ran: on a
# busy machine Wine has, rarely, ended a program at its start that way. It is said, with
# the status, and the program is started once more; any other failure is the program's.
set -uo pipefail
prefix=$1; shift
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-env.sh"
wine_env "$prefix"
output=$(mktemp)
trap 'rm -f "$output"' EXIT

run_once() {
  wine "$@" </dev/null 2>&1 | tr -d '\r' | tee "$output"
  return "${PIPESTATUS[0]}"
}

started=$SECONDS
run_once "$@"
status=$?
if [ "$status" != 0 ] && [ ! -s "$output" ] && [ $((SECONDS - started)) -le 1 ]; then
  echo "wine-run: $(basename "$1") ended with status $status at its start, without output; starting it once more" >&2
  run_once "$@"
  status=$?
fi
[ "$status" = 0 ] || echo "wine-run: $(basename "$1") ended with status $status" >&2
exit "$status"

#!/usr/bin/env bash
# Runs one Windows program under Wine in the build's private prefix.
# Usage: wine-run.sh PREFIX PROGRAM.exe [ARGS...]
# CTest uses this as the cross-compiling emulator. Wine's console ends lines with
# CR LF; the CR is stripped so that CTest and people read plain lines.
set -uo pipefail
prefix=$1; shift
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine-env.sh"
wine_env "$prefix"
wine "$@" < /dev/null | tr -d '\r'
exit "${PIPESTATUS[0]}"

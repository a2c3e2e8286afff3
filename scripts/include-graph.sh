#!/usr/bin/env bash
# Prints which top-level folder includes which, with the number of include lines, and
# fails when two folders include each other (dependencies must run one way).
# Usage: scripts/include-graph.sh
set -euo pipefail
cd "$(dirname "$0")/.."
folders="launcher controls gallery framework downloadlib transfer netcore engine bench fuzz tests"
edges=$(for from in $folders; do
  [ -d "$from" ] || continue
  grep -rhoE '^#include "[a-z_]+/' "$from" --include='*.h' --include='*.cpp' --include='*.rc' 2>/dev/null |
    sed -E 's/#include "([a-z_]+)\//\1/' | awk -v from="$from" '$1 != from { print from " -> " $1 }'
done | sort | uniq -c | awk '{ print $2, $3, $4, "(" $1 ")" }')
echo "$edges"
cycles=$(echo "$edges" | awk '{ seen[$1 " " $3] = 1 } END { for (e in seen) { split(e, p, " "); if ((p[2] " " p[1]) in seen && p[1] < p[2]) print p[1] " <-> " p[2] } }')
if [ -n "$cycles" ]; then
  echo "folders that include each other:" >&2
  echo "$cycles" >&2
  exit 1
fi
echo "no folder includes a folder that includes it"

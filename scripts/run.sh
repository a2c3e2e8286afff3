#!/usr/bin/env bash
# The main job: set up, build and run the launcher against the local stand-ins.
# The launcher and the stand-ins are not built yet; until they are, this builds
# everything and runs the test suite, which exercises the download library.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec bash "$root/scripts/test.sh" "$@"

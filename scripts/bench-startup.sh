#!/usr/bin/env bash
# Start-up benchmark: the launcher (the test build of Brumar.exe, which talks to
# 127.0.0.1:27311 as its CDN) from its process start until its window is Ready (Start
# enabled, Run disabled), for file lists of COUNT URLs (default 100, 1000 and 10000; the
# sizes are probed five at a time), with the launcher's peak memory meanwhile. nginx
# serves the list, the skin package and one small file per URL; the update server (the
# test build's 127.0.0.1:27312) answers 404, so the engine is unusable and takes no part.
# Usage: scripts/bench-startup.sh [BUILD_DIR] [COUNT...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift $(( $# > 0 ? 1 : 0 ))
if [ $# -gt 0 ]; then counts=("$@"); else counts=(100 1000 10000); fi
source "$root/scripts/wine-env.sh"
source "$root/scripts/bench-lib.sh"
bash "$root/scripts/setup.sh" >/dev/null
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" --target brumar_test window_driver >/dev/null

cdn_port=27311 update_port=27312  # the test build's CDN and update server
title="Brumar - Quenthera"
IDC_START=1011 IDC_RUN=1017
launcher=$build/tests/launcher_bin/Brumar.exe
driver_exe=$build/tools/window_driver/window_driver.exe
prefix=$build/wineprefix

work=$(mktemp -d /tmp/qzt-bench.XXXXXX)
site=$work/www/QNOnline/kr/Live/FullClient
mkdir -p "$site/files"
bash "$root/scripts/make-skin.sh" "$site/skin_img.quenthera.kr.zip" >/dev/null
launcher_pid="" sampler=""
stop_launcher() {
  local p
  p=$(bench_wine_pid '^[^ ]*Brumar.exe' "$prefix")
  [ "$p" = 0 ] || kill -KILL "$p" 2>/dev/null || true
  [ -n "$launcher_pid" ] && { kill "$launcher_pid" 2>/dev/null; wait "$launcher_pid" 2>/dev/null || true; }
  [ -n "$sampler" ] && { kill "$sampler" 2>/dev/null; wait "$sampler" 2>/dev/null || true; }
  launcher_pid="" sampler=""
}
trap 'stop_launcher || true; bench_cleanup "$work" "$build"' EXIT
bench_nginx_start "$work" "$work/www" "$cdn_port" "server { listen 127.0.0.1:$update_port; return 404; }"
display_start
wine_start "$prefix"
driver() { wine "$driver_exe" "$@" </dev/null 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }

for count in "${counts[@]}"; do
  python3 - "$site" "$cdn_port" "$count" <<'PY'
import os, sys
site, port, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
lines = []
for i in range(count):
    name = "f%05d.dat" % i
    path = os.path.join(site, "files", name)
    if not os.path.exists(path):
        with open(path, "wb") as f:
            f.write(bytes(1000 + i % 1000))
    lines.append("http://127.0.0.1:%s/QNOnline/kr/Live/FullClient/files/%s" % (port, name))
with open(os.path.join(site, "filelist.txt"), "w", newline="") as f:
    f.write("\r\n".join(lines) + "\r\n")
PY
  chmod -R a+rX "$work/www"
  wine_env "$prefix"
  rm -f "$work/sample"
  start=$(date +%s.%N)
  wine "$launcher" </dev/null >/dev/null 2>&1 &
  launcher_pid=$!
  bench_sample '^[^ ]*Brumar.exe' "$prefix" "$work/sample" & sampler=$!
  if driver wait-window "$title" 300000 >/dev/null && driver wait-enabled "$title" $IDC_START 1 300000 &&
    driver wait-enabled "$title" $IDC_RUN 0 0; then
    ready=$(date +%s.%N)
  else
    import -display "$DISPLAY" -window root "$build/bench-startup-failed.png" 2>/dev/null || true
    echo "$count URLs: the launcher did not become Ready (screen: $build/bench-startup-failed.png)" >&2; exit 1
  fi
  peak=$(awk '{print $2}' "$work/sample" 2>/dev/null || echo 0)
  stop_launcher
  probes=$(grep -c ' /QNOnline/kr/Live/FullClient/files/' "$work/access.log" || true)
  : > "$work/access.log"; nginx -c "$work/nginx.conf" -s reopen
  python3 - "$count" "$start" "$ready" "$peak" "$probes" > "$work/line" <<'PY'
import sys
count, start, ready, peak, probes = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4] or 0), int(sys.argv[5])
print(f"{count} URLs\t{ready-start:.2f}\t{peak/1024:.1f}\t{probes}")
PY
  bench_result "start-up" "$(cat "$work/line")"
  echo "start-up, $(tr '\t' ' ' < "$work/line") (seconds to Ready, peak MiB, size requests)"
done

#!/usr/bin/env bash
# The product end to end: sets up the machine, builds the demo configuration (every
# server on 127.0.0.1), generates the content, starts the local servers and runs
# Brumar.exe under Wine in the demo's own Wine prefix.
#
# Usage: scripts/run.sh [DEMO_BUILD_DIR]        (default: build-demo beside this script)
#
# With DISPLAY set the launcher's window opens for a person; the script waits until it
# ends. Without DISPLAY a private Xvfb is started and the script walks through what a
# player does: wait for Ready, keep the default folder, Start, wait for Completed, Run,
# wait for the launcher to end and the installer stand-in to start. A screenshot of each
# state goes to DEMO_BUILD_DIR/demo/screenshots/. Then it prints a report: the path the
# job took (engine or direct), files and bytes the CDN served, every file compared byte
# for byte with the CDN's copy, time and average speed.
#
# Everything the demo writes stays in DEMO_BUILD_DIR: the servers (servers/), the Wine
# prefix (demo/wineprefix: a fresh user profile on the first run, kept for the next; the
# default download folder C:\Download\Quenthera\ is demo/wineprefix/drive_c/Download/
# Quenthera) and the screenshots. The servers, Xvfb and Wine end on every exit path,
# Ctrl-C included. The exit status is 0 only when every step held.
#
# Settings (environment, all optional):
#   QZT_BIG_SIZE        bytes of the largest game file (default 314572800, 300 MiB)
#   QZT_SMALL_COUNT     number of small game files (default 24)
#   QZT_DEMO_PORT_BASE  first of the four fixed ports CDN, mirror, update, agent
#                       (default 18480: 18480..18483); the build is configured with them
#   QZT_DEMO_TIMEOUT    seconds the download may take at most (default 1800)
#   QZT_BUILD_JOBS      parallel build jobs (default 2)
#   QZT_FRESH=1         throw away the demo's Wine prefix first (a first run again)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-demo}")  # Wine wants absolute paths
demo=$build/demo
prefix=$demo/wineprefix
shots=$demo/screenshots
title="Brumar - Quenthera"
caption="Quenthera"
big_size=${QZT_BIG_SIZE:-314572800}
port_base=${QZT_DEMO_PORT_BASE:-18480}
timeout_s=${QZT_DEMO_TIMEOUT:-1800}

# Control ids of the launcher's main window (launcher/resource.h).
IDC_START=1011 IDC_STOP=1018 IDC_RUN=1017 IDC_CLOSE=1012 IDC_FOLDER=1008
IDC_FOLDER_TEXT=1007 IDC_PERCENT=1021 IDC_CURRENT_FILE=1002 IDC_TOTAL_SIZE=1005
IDC_DOWNLOADED_SIZE=1015 IDC_SPEED=1019 IDC_ELAPSED_TIME=1020 IDC_REMAINING_TIME=1003
IDC_NOTICE_LINE=1022
labels=($IDC_START $IDC_STOP $IDC_RUN $IDC_FOLDER $IDC_CLOSE $IDC_CURRENT_FILE $IDC_TOTAL_SIZE
  $IDC_DOWNLOADED_SIZE $IDC_SPEED $IDC_ELAPSED_TIME $IDC_REMAINING_TIME $IDC_PERCENT
  $IDC_FOLDER_TEXT $IDC_NOTICE_LINE)

say() { printf 'run: %s\n' "$*"; }
fail() {
  printf 'run: FAILED: %s\n' "$*" >&2
  exit 1
}

# ---- Set up and build -------------------------------------------------------------
say "setting up the machine (scripts/setup.sh)"
bash "$root/scripts/setup.sh" || fail "setup"
source "$root/scripts/wine-env.sh"
source "$root/scripts/servers.sh"
source "$root/scripts/window-walk.sh"

export QZT_CDN_PORT=$port_base QZT_MIRROR_PORT=$((port_base + 1))
export QZT_UPDATE_PORT=$((port_base + 2)) QZT_AGENT_PORT=$((port_base + 3))
export QZT_BIG_SIZE=$big_size
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}

say "configuring and building $build"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DBUILD_TESTING=OFF \
  -DQZT_CDN_BASE_URL="http://127.0.0.1:$QZT_CDN_PORT" \
  -DQZT_UPDATE_HOST=127.0.0.1 -DQZT_UPDATE_PORT="$QZT_UPDATE_PORT" \
  -DQZT_AGENT_HOST=127.0.0.1 -DQZT_AGENT_PORT="$QZT_AGENT_PORT" >/dev/null || fail "configure"
cmake --build "$build" -j "${QZT_BUILD_JOBS:-2}" >"$build/build.log" 2>&1 ||
  { tail -n 30 "$build/build.log" >&2; fail "build (see $build/build.log)"; }
launcher_exe=$build/launcher/Brumar.exe
driver_exe=$build/tools/window_driver/window_driver.exe

# ---- Everything below is stopped on the way out -------------------------------------
launcher_pid="" wine_started=""
cleanup() {
  [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null
  [ -n "$wine_started" ] && wine_stop "$prefix"
  servers_stop
  display_stop
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

say "generating the content and starting the servers (big file: $big_size bytes)"
servers_start "$build" || fail "servers"
say "CDN $QZT_CDN_BASE, mirror :$QZT_MIRROR_PORT, update $QZT_UPDATE_BASE, agent :$QZT_AGENT_PORT"

[ "${QZT_FRESH:-0}" = 1 ] && rm -rf "$prefix"
first_run=yes
[ -f "$prefix/.qzt-ready" ] && first_run=no
walk=yes
[ -n "${DISPLAY:-}" ] && walk=no
if [ "$walk" = yes ]; then
  display_start || fail "Xvfb"
fi
say "Wine prefix $prefix (first run: $first_run)"
wine_started=yes
wine_start "$prefix" || fail "Wine prefix"
download_dir=$prefix/drive_c/Download/Quenthera
record=$demo/installer-started.txt
rm -f "$record"
# The installer stand-in appends its check's outcome here and ends at once.
export QZT_INSTALLER_RECORD="Z:${record//\//\\}"

wine "$launcher_exe" </dev/null >"$demo/launcher.log" 2>&1 &
launcher_pid=$!

launcher_running() { kill -0 "$launcher_pid" 2>/dev/null; }

# Waits (bounded by seconds) for the launcher's process to end; its status.
wait_launcher() {
  wait_pid_end "$launcher_pid" "$1"
  local status=$?
  [ $status = 124 ] || launcher_pid=""
  return $status
}

if [ "$walk" = no ]; then
  say "the launcher's window is open on $DISPLAY; the script waits until it ends"
  wait "$launcher_pid"
  status=$?
  launcher_pid=""
  say "the launcher ended with status $status"
  exit $status
fi

# ---- The walk-through ---------------------------------------------------------------
mkdir -p "$shots"
rm -f "$shots"/*.png
shot() {
  import -display "$DISPLAY" -window root "$shots/$1.png" 2>/dev/null || fail "screenshot $1"
  say "screenshot $shots/$1.png"
}
show_controls() { driver controls "$title" "${labels[@]}" | sed 's/^/    /'; }
# Fails with the text of a message box the launcher shows, if any.
no_box() {
  local text
  text=$(driver box "$caption" 0) && fail "the launcher says: $text"
  return 0
}

say "waiting for the window \"$title\""
driver wait-window "$title" 120000 >/dev/null || { no_box; fail "no window \"$title\""; }
say "waiting for Ready (Start on, Run off)"
driver wait-enabled "$title" $IDC_START 1 60000 && driver wait-enabled "$title" $IDC_RUN 0 1000 ||
  { no_box; fail "the window did not become Ready"; }
sleep 1  # the labels and pictures repaint after the skin is applied
shot 1-ready
show_controls
folder=$(driver text "$title" $IDC_FOLDER_TEXT)
say "download folder (the default, kept): $folder"

say "pressing Start"
# The CDN's requests before Start (file list, size check, skin) stay out of the count.
cdn_lines=$(wc -l <"$QZT_SERVERS_DIR/logs/cdn.log")
mirror_lines=$(wc -l <"$QZT_SERVERS_DIR/logs/mirror.log")
start_time=$(date +%s.%N)
driver press "$title" $IDC_START || fail "Start"
# On loopback the job may be done before a look at the window comes round.
if driver wait-enabled "$title" $IDC_START 0 10000 && driver wait-enabled "$title" $IDC_RUN 0 0; then
  shot 2-downloading
  show_controls
else
  say "(the download completed before the Downloading state could be captured)"
fi

say "waiting for Completed (Run on; at most ${timeout_s} s)"
completed=no
deadline=$(($(date +%s) + timeout_s))
while [ "$(date +%s)" -lt "$deadline" ]; do
  if driver wait-enabled "$title" $IDC_RUN 1 5000; then
    completed=yes
    break
  fi
  launcher_running || fail "the launcher ended before the download completed"
  no_box
done
end_time=$(date +%s.%N)
[ "$completed" = yes ] || fail "the download did not complete in ${timeout_s} s"
percent=$(driver text "$title" $IDC_PERCENT)
sleep 1
shot 3-completed
show_controls
[ "$percent" = "100%" ] || fail "Completed, but the percent label reads \"$percent\""

say "pressing Run"
driver press "$title" $IDC_RUN || fail "Run"
sleep 1
shot 4-run
wait_launcher 60
launcher_status=$?
[ "$launcher_status" = 124 ] && fail "the launcher did not end after Run"
say "the launcher ended (status $launcher_status)"
for _ in $(seq 300); do
  [ -s "$record" ] && break
  sleep 0.1
done
[ -s "$record" ] || fail "the installer stand-in did not start (no $record)"
say "the installer stand-in started: $(tr -d '\r' <"$record" | tail -n 1)"

# ---- The report ---------------------------------------------------------------------
report_ok=yes
# Requests and body bytes the CDN and its mirror served from Start on. The logs hold one
# line per finished request; the lines before Start were counted then.
served=$({ tail -n +$((cdn_lines + 1)) "$QZT_SERVERS_DIR/logs/cdn.log"
  tail -n +$((mirror_lines + 1)) "$QZT_SERVERS_DIR/logs/mirror.log"; } |
  awk '$7 == 200 || $7 == 206 { n++; b += $8 } END { printf "%d %.0f", n, b }')
read -r requests bytes <<<"$served"

files=0 total=0 verified=0
while IFS=$'\t' read -r name size path; do
  [ -n "$name" ] || continue
  files=$((files + 1))
  total=$((total + size))
  if cmp -s "$QZT_CDN_ROOT/$path" "$download_dir/$name"; then
    verified=$((verified + 1))
  else
    say "MISMATCH: $download_dir/$name differs from the CDN's $path"
    report_ok=no
  fi
done <"$QZT_CONTENT"

engine_log=$(find "$prefix/drive_c" -name QZTDownloadV32.log -print -quit 2>/dev/null)
direct_records=$(grep -c '^report' "$QZT_AGENT_LOG" 2>/dev/null)
direct_bytes=$(awk -F'\t' '$1 == "report" { b += $5 } END { printf "%.0f", b }' "$QZT_AGENT_LOG")
if [ "${direct_records:-0}" -gt 0 ]; then
  path_used="direct (the agent server logged $direct_records report records, $direct_bytes bytes)"
elif [ -n "$engine_log" ]; then
  path_used="engine (no direct report at the agent server; engine log $engine_log)"
else
  path_used="unknown (no direct report and no engine log)"
fi
# The job's own time when the engine logged it (its last job's start and end lines, in
# milliseconds); otherwise from Start pressed to Completed seen (the window polled).
seconds=$(awk -v a="$start_time" -v b="$end_time" 'BEGIN { printf "%.1f", b - a }')
timed="from Start pressed to Completed seen"
if [ "${direct_records:-0}" = 0 ] && [ -n "$engine_log" ]; then
  job_times=$(tr -d '\r' <"$engine_log" | awk '
    / job [0-9]+ \(client job/ { split($2, t, ":"); start = t[1] * 3600 + t[2] * 60 + t[3]; end = "" }
    / job [0-9]+ done:/ { split($2, t, ":"); end = t[1] * 3600 + t[2] * 60 + t[3] }
    END { if (start != "" && end != "") { d = end - start; if (d < 0) d += 86400; printf "%.3f", d } }')
  [ -n "$job_times" ] && seconds=$job_times timed="the engine's job, from its log"
fi
speed=$(awk -v b="$bytes" -v s="$seconds" 'BEGIN { if (s > 0) printf "%.1f MiB/s", b / s / 1048576; else print "-" }')

echo
echo "Demo report ($([ "$first_run" = yes ] && echo "first run: fresh Wine profile" || echo "second run: engine and files already there"))"
echo "  path used:        $path_used"
echo "  files in list:    $files, $total bytes"
echo "  fetched:          $requests requests, $bytes bytes served by the CDN and mirror"
echo "  verified:         $verified of $files files byte for byte (cmp) against the CDN's"
echo "  download folder:  $download_dir ($folder)"
echo "  time:             $seconds s ($timed)"
echo "  average speed:    $speed"
echo "  installer:        started, recorded in $record"
echo "  screenshots:      $shots/ ($(cd "$shots" && ls ./*.png | tr '\n' ' ' | sed 's|\./||g'))"
echo "  logs:             $QZT_SERVERS_DIR/logs/, $QZT_AGENT_LOG, $demo/launcher.log"
[ "$report_ok" = yes ] && [ "$verified" = "$files" ] && [ "$files" -gt 0 ] || fail "not every file verified"
say "every step held"

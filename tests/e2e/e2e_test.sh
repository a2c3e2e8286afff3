#!/usr/bin/env bash
# End-to-end cases of the whole system: the test build of Brumar.exe (tests/e2e_bin, its
# servers on fixed loopback ports), the engine the real update installs from the update
# set nginx serves, and the local servers (scripts/servers.sh: nginx, the agent server,
# the fault server). The window is worked from outside with tools/window_driver, as a
# player would.
#
# Usage: e2e_test.sh BUILD_DIR CASE        (CTest runs one case per test; see the end)
#
# Every case runs in the e2e Wine prefix (BUILD_DIR/e2e/wineprefix, a Wine user profile
# of its own with its own wineserver), emptied of what a case leaves: the engine folder
# (the profile's AppData\Roaming\Velmor), the download folder C:\Download and the
# launcher's registry key HKLM\SOFTWARE\Velmor Inc. Its files (servers, logs, the
# launcher's output) are under BUILD_DIR/e2e/CASE. Every wait is bounded; everything the
# case started is ended on every way out.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:?build folder}")
case_name=${2:?case}
source "$root/scripts/wine-env.sh"
source "$root/scripts/servers.sh"
source "$root/scripts/window-walk.sh"

# The ports the test build of the launcher was made for (tests/CMakeLists.txt).
export QZT_CDN_PORT=27321 QZT_MIRROR_PORT=27322 QZT_UPDATE_PORT=27323 QZT_AGENT_PORT=27324
export QZT_FAULT_PORT=27325
refused_port=27326
export QZT_BIG_SIZE=$((4 * 1048576)) QZT_SMALL_COUNT=6
export QZT_SERVERS_DIR=$build/e2e/servers
export QZT_SLOW_RATE=${QZT_SLOW_RATE:-262144}

prefix=$build/e2e/wineprefix
work=$build/e2e/$case_name
rm -rf "$work"
mkdir -p "$work"
launcher_exe=$build/tests/e2e_bin/Brumar.exe
driver_exe=$build/tools/window_driver/window_driver.exe
download=$prefix/drive_c/Download/Quenthera
# The Wine user profile: Wine names it after the Unix user.
profile=$prefix/drive_c/users/$(id -un)
title="Brumar - Quenthera"
caption="Quenthera"
list_path=QNOnline/kr/Live/FullClient/filelist.txt

# Control ids of the launcher (launcher/resource.h).
IDC_START=1011 IDC_RUN=1017 IDC_PERCENT=1021 IDC_RESUME_TEXT=1037 IDC_RESUME_YES=1020
IDOK=1 IDCANCEL=2

# Texts the launcher shows (UTF-8 here, CP949 in the program).
text_failed=$'Quenthera 다운로드를 실패 했습니다.\n잠시 후에 다시 시도해 주십시요.'
text_running="이미 다운로드가 진행 중 입니다."

# What a case says goes to the output and to its folder's case.log.
say() { printf 'e2e %s: %s\n' "$case_name" "$*" | tee -a "$work/case.log"; }
fail() {
  printf 'e2e %s: FAILED: %s\n' "$case_name" "$*" | tee -a "$work/case.log" >&2
  launcher_diagnosis
  exit 1
}
check() {  # check DESCRIPTION COMMAND...: fails the case unless COMMAND holds
  local what=$1
  shift
  "$@" || fail "$what"
}

# ---- Wine, the servers, the launcher --------------------------------------------------

# A case ends itself (and everything it started) before CTest's time-out would kill it
# without a word.
case_limit_s=240
launcher_pid="" own_display="" watchdog=""
cleanup() {
  [ -n "$watchdog" ] && kill "$watchdog" 2>/dev/null
  [ -n "$launcher_pid" ] && kill -KILL "$launcher_pid" 2>/dev/null && wait "$launcher_pid" 2>/dev/null
  wine_stop "$prefix"
  servers_stop
  [ -n "$own_display" ] && display_stop
  # The logs stay with the case: the next case starts without an engine folder and with
  # empty server logs.
  cp "$(engine_folder)/QZTDownloadV32.log" "$(engine_folder)/config/service.log" "$work/" 2>/dev/null
  cp -r "$QZT_SERVERS_DIR/logs" "$work/server-logs" 2>/dev/null
  cp "$QZT_AGENT_LOG" "$work/" 2>/dev/null
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'echo "e2e $case_name: FAILED: still running after $case_limit_s s" >&2; launcher_diagnosis; exit 143' TERM
# The watchdog's sleep ends with it, and holds none of CTest's pipes.
bash -c 'sleep "$1" & s=$!; trap "kill $s; exit 0" TERM; wait $s; kill -TERM "$2"' _ "$case_limit_s" $$ \
  </dev/null >/dev/null 2>&1 &
watchdog=$!

# A fresh profile state: nothing of an earlier case runs, no engine, no download folder,
# no registry value.
reset_prefix() {
  wine_stop "$prefix"
  wine_prefix_init "$prefix" || fail "the e2e Wine prefix could not be made"
  rm -rf "$profile/AppData/Roaming/Velmor" "$prefix/drive_c/Download"
  wine_start "$prefix"
  wine reg delete 'HKLM\SOFTWARE\Velmor Inc.' /f </dev/null >/dev/null 2>&1
}

begin() {
  if [ -z "${DISPLAY:-}" ]; then
    display_start || fail "Xvfb"
    own_display=yes
  fi
  servers_stop_left "$QZT_SERVERS_DIR"
  servers_start "$build" >"$work/servers.out" 2>&1 || { cat "$work/servers.out" >&2; fail "the servers did not start"; }
  reset_prefix
  # The installer stand-in appends its check's outcome here and ends at once.
  export QZT_INSTALLER_RECORD="Z:${work//\//\\}\\installer-started.txt"
}

engine_folder() { echo "$profile/AppData/Roaming/Velmor/qztDownloadV32"; }

start_launcher() {
  WINEDEBUG=-all,err+all wine "$launcher_exe" </dev/null >>"$work/launcher.log" 2>&1 &
  launcher_pid=$!
}

launcher_running() { [ -n "$launcher_pid" ] && kill -0 "$launcher_pid" 2>/dev/null; }

# Names the launcher's own frames of a Wine backtrace ("0x... in brumar (+0x...)").
name_frames() {
  local line address
  while IFS= read -r line; do
    address=$(echo "$line" | sed -n 's/^ *[0-9]* *\(0x[0-9a-f]*\) in brumar .*/\1/p')
    [ -n "$address" ] && line="$line  $(x86_64-w64-mingw32-addr2line -f -C -p -e "$launcher_exe" "$address")"
    echo "$line"
  done
}

# Where the launcher stood when a case failed, for the output and diagnosis.txt: whether
# its process runs, the requests the servers saw, Wine's own messages (the launcher runs
# with Wine's error channel on), the message boxes up (the shell's error box too) and the
# stacks of the launcher's threads.
launcher_diagnosis() {
  [ -n "$launcher_pid" ] || return 0
  local logs=$QZT_SERVERS_DIR/logs
  {
    echo "---- the launcher when the case failed"
    if launcher_running; then echo "its process runs"; else echo "its process has ended"; fi
    echo "requests seen: cdn $(wc -l <"$logs/cdn.log"), update $(wc -l <"$logs/update.log"), fault $(wc -l <"$logs/fault.log")"
    echo "launcher.log (last lines):"
    tail -n 20 "$work/launcher.log"
    if launcher_running; then
      echo "message boxes up (the launcher's, the shell's):"
      driver boxes
      echo "its threads:"
      timeout 60 winedbg --command "bt all" </dev/null 2>&1 |
        awk '/^Backtracing for thread/ { keep = index($0, "Brumar.exe") > 0 } keep' | name_frames
    fi
  } >"$work/diagnosis.txt" 2>&1
  head -n 120 "$work/diagnosis.txt" >&2
}

# wait_launcher_end SECONDS: until the launcher's process ended (its status), else 124.
wait_launcher_end() {
  wait_pid_end "$launcher_pid" "$1"
  local status=$?
  [ $status = 124 ] || launcher_pid=""
  return $status
}

# label_reads ID TEXT: a label of the window reads TEXT within 10 s (labels follow a change
# of state on the window's next view update).
label_reads() { driver wait-text "$title" "$1" "$2" 10000 >/dev/null; }

# A message box of the launcher, if one is up: its text.
box_text() { driver box "$caption" 0; }

wait_ready() {
  driver wait-window "$title" 120000 >/dev/null && driver wait-enabled "$title" $IDC_START 1 60000 &&
    driver wait-enabled "$title" $IDC_RUN 0 0 ||
    fail "the launcher did not become Ready ($(box_text || echo "no message box"))"
}

press_start() {
  driver press "$title" $IDC_START || fail "Start could not be pressed"
  driver wait-enabled "$title" $IDC_START 0 30000 || fail "Start did not start the download"
}

# wait_completed SECONDS: until Run is enabled; fails on a message box or the launcher's end.
wait_completed() {
  local deadline=$((SECONDS + $1)) text
  while [ $SECONDS -lt $deadline ]; do
    driver wait-enabled "$title" $IDC_RUN 1 3000 && return 0
    launcher_running || fail "the launcher ended before the download completed"
    text=$(box_text) && fail "the launcher says: $text"
    [ -n "${resume_answered:-}" ] && answer_resume >/dev/null
  done
  fail "the download did not complete in $1 s"
}

# expect_box TEXT SECONDS: a message box with exactly TEXT comes up; it is answered OK.
expect_box() {
  local text
  text=$(driver answer "$caption" $IDOK $(($2 * 1000))) || fail "no message box in $2 s (expected \"$1\")"
  [ "$text" = "$1" ] || fail "the message box says \"$text\", expected \"$1\""
}

# ---- The content ------------------------------------------------------------------------

# The CDN's table (local name, size, path), one file: its line.
content_of() { awk -F'\t' -v n="$1" '$1 == n' "$QZT_CONTENT"; }
size_of() { content_of "$1" | cut -f2; }
cdn_path_of() { content_of "$1" | cut -f3; }

# write_list URL...: the CDN's file list for this case.
write_list() {
  printf '%s\r\n' "$@" >"$QZT_CDN_ROOT/$list_path"
}

# url BASE NAME: the file's URL under BASE (the CDN, its /slow/ path, a fault of the fault server).
url() { echo "$1/$(cdn_path_of "$2")"; }

# same_as_cdn NAME: the downloaded file holds exactly the CDN's bytes.
same_as_cdn() { cmp -s "$QZT_CDN_ROOT/$(cdn_path_of "$1")" "$download/$1"; }

on_disk() { stat -c %s "$download/$1" 2>/dev/null || echo 0; }

# Body bytes the CDN served for NAME in transfers (requests with a Range) from log line
# FROM on (1-based). The size probes ask without a range and close after the headers,
# but nginx logs what it had sent by then.
served_since() {
  local from=$2 path
  path=$(cdn_path_of "$1")
  tail -n +"$from" "$QZT_SERVERS_DIR/logs/cdn.log" | awk -v p="$path" '
    index($0, p) && ($7 == 200 || $7 == 206) && $9 != "\"-\"" { b += $8 } END { printf "%.0f", b }'
}
cdn_lines() { wc -l <"$QZT_SERVERS_DIR/logs/cdn.log"; }

# Agent report lines: "<received> <urls>" per record.
reports() { awk -F'\t' '$1 == "report" { print $5, $7 }' "$QZT_AGENT_LOG"; }

# The engine's processes in this prefix (Unix pids).
engine_pids() {
  local p
  for p in /proc/[0-9]*; do
    grep -qa 'QZTDownloadV32.exe' "$p/cmdline" 2>/dev/null || continue
    tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$prefix" || continue
    echo "${p#/proc/}"
  done
}

engine_log_lines() {  # the engine's log lines matching a pattern, counted
  local log
  log=$(engine_folder)/QZTDownloadV32.log
  [ -f "$log" ] || { echo 0; return; }
  tr -d '\r' <"$log" | grep -c -- "$1"
}

# ---- The cases ----------------------------------------------------------------------------

case_fresh_install_over_engine() {
  begin
  start_launcher
  wait_ready
  press_start
  wait_completed 180
  check "the percent label reads 100%" label_reads $IDC_PERCENT "100%"
  check "the engine was installed by the update" [ -f "$(engine_folder)/QZTDownloadV32.exe" ]
  check "the update server served the manifest and an archive" \
    grep -q 'QZTDownloadV32\.\(zip\|7z\) HTTP/1.1" 200' "$QZT_SERVERS_DIR/logs/update.log"
  check "the engine ran the job" [ "$(engine_log_lines ' done:')" -ge 1 ]
  check "no direct transfer was reported" [ -z "$(reports)" ]
  local name size path files=0
  while IFS=$'\t' read -r name size path; do
    check "$name is byte-identical to the CDN's" same_as_cdn "$name"
    files=$((files + 1))
  done <"$QZT_CONTENT"
  say "$files files byte-identical"
  run_installer
}

# Presses Run: the launcher ends and the installer stand-in, QuentheraSetup.exe, starts.
run_installer() {
  driver press "$title" $IDC_RUN || fail "Run could not be pressed"
  wait_launcher_end 60
  check "the launcher ended after Run" [ $? != 124 ]
  local i
  for i in $(seq 300); do [ -s "$work/installer-started.txt" ] && break; sleep 0.1; done
  check "the installer stand-in started" [ -s "$work/installer-started.txt" ]
  local record
  record=$(tr -d '\r' <"$work/installer-started.txt" | tail -n 1)
  say "installer: $record"
  check "the started program is the installer" [ "$(echo "$record" | cut -f2)" = 'C:\Download\Quenthera\QuentheraSetup.exe' ]
}

# done_line NAME: the line number of the engine's "done" line for the file NAME.
done_line() { tr -d '\r' <"$(engine_folder)/QZTDownloadV32.log" | grep -n -- " done: .*[\\\\]$1\$" | cut -d: -f1; }

# finished_before FIRST SECOND: the engine logged FIRST done before SECOND.
finished_before() {
  local first second
  first=$(done_line "$1")
  second=$(done_line "$2")
  [ -n "$first" ] && [ -n "$second" ] && [ "$first" -lt "$second" ]
}

# The list holds two programs, the game's first and its installer last; the game's
# finishes last (its transfer slowed down), and Run still starts the installer.
case_installer_before_the_game() {
  begin
  write_list "$(url "$QZT_CDN_BASE/slow" Quenthera.exe)" "$(url "$QZT_CDN_BASE" QuentheraSetup.lst)" \
    "$(url "$QZT_CDN_BASE" QuentheraSetup.exe)"
  start_launcher
  wait_ready
  press_start
  wait_completed 180
  check "the installer finished before the game's program" finished_before QuentheraSetup.exe Quenthera.exe
  run_installer
}

# The engine's list, slowed down (/slow/: QZT_SLOW_RATE bytes per second per connection)
# so that a case can act while the job runs.
slow_names=(patch.ver Quenthera.exe Quenthera_Data.pak)
write_slow_list() {
  local name list=()
  for name in "${slow_names[@]}"; do list+=("$(url "$QZT_CDN_BASE/slow" "$name")"); done
  write_list "${list[@]}"
}

check_slow_files() {
  local name
  for name in "${slow_names[@]}"; do check "$name is byte-identical" same_as_cdn "$name"; done
}

# Answers the resume question with yes when it is up; its text.
answer_resume() { driver dialog $IDC_RESUME_TEXT $IDC_RESUME_YES "${1:-0}"; }

# The library's own log of the engine path, in the engine folder.
service_log_lines() { tr -d '\r' <"$(engine_folder)/config/service.log" 2>/dev/null | grep -c -- "$1"; }

case_engine_killed_repeatedly() {
  begin
  write_slow_list
  start_launcher
  wait_ready
  press_start
  # Each engine is killed as soon as it has taken the job (the first one after a while of
  # transfer), until the library gives the engine up: its engine downloader ends
  # ("Terminated" in its log) and the job goes on directly, where the engine left it.
  local kills=0 accepted=0 pid i
  while [ "$(service_log_lines 'Terminated')" = 0 ]; do
    for i in $(seq 600); do
      [ "$(engine_log_lines ' (client job ')" -gt "$accepted" ] && break
      [ "$(service_log_lines 'Terminated')" = 0 ] || break 2
      sleep 0.1
    done
    accepted=$(engine_log_lines ' (client job ')
    [ "$accepted" -gt "$kills" ] || fail "no engine took the job after $kills kills"
    [ "$kills" = 0 ] && sleep 2
    pid=$(engine_pids)
    [ -n "$pid" ] || fail "no engine process to kill"
    kill -KILL $pid
    kills=$((kills + 1))
    say "engine $pid killed ($kills)"
    [ "$kills" -le 6 ] || fail "the engine was still relaunched after $kills kills"
  done
  local launches
  launches=$(grep -c 'qztdownload_updater_test.xml HTTP/1.1" 200' "$QZT_SERVERS_DIR/logs/update.log")
  say "the library gave the engine up after $kills kills and $launches launches"
  check "the engine was launched six times, then given up" [ "$launches" = 6 ]
  # A launch whose connect comes before the new engine listens closes by itself and
  # counts too; the kills made at least every other close.
  check "the engine was killed at least three times" [ "$kills" -ge 3 ]
  # The questions of the killed engines may still be up.
  resume_answered=yes
  wait_completed 180
  check_slow_files
  check "the job ended on the direct path (the agent server got its report)" [ -n "$(reports)" ]
  check "no engine runs after the fall-back" [ -z "$(engine_pids)" ]
}

case_launcher_killed_then_resumed() {
  begin
  write_slow_list
  start_launcher
  wait_ready
  press_start
  # The window's progress moves while the engine works, not only at the end.
  local percent="" i
  for i in $(seq 60); do
    percent=$(driver text "$title" $IDC_PERCENT)
    [ -n "$percent" ] && [ "$percent" != "0%" ] && [ "$percent" != "100%" ] && break
    sleep 0.5
  done
  say "the window shows $percent during the job"
  check "the percent label moves during the job" [ -n "$percent" -a "$percent" != "0%" -a "$percent" != "100%" ]
  for i in $(seq 300); do [ "$(engine_log_lines 'done: ')" -ge 1 ] && break; sleep 0.1; done
  kill -KILL "$launcher_pid"
  wait "$launcher_pid" 2>/dev/null
  launcher_pid=""
  # Until the engine noticed that its client is gone, the CDN's log may still grow.
  for i in $(seq 100); do [ "$(engine_log_lines 'cancelled')" -ge 1 ] && break; sleep 0.1; done
  sleep 1
  local before from
  before=$(served_since Quenthera_Data.pak 1)
  from=$(($(cdn_lines) + 1))
  say "the launcher was killed; the CDN had served $before bytes of Quenthera_Data.pak"
  check "the big file was under way" [ "$before" -gt 0 -a "$before" -lt "$(size_of Quenthera_Data.pak)" ]

  start_launcher
  wait_ready
  press_start
  local question
  question=$(answer_resume 60000) || fail "no resume question"
  say "the resume question: $question"
  wait_completed 180
  check_slow_files
  local again
  again=$(served_since Quenthera_Data.pak "$from")
  say "after the restart the CDN served $again bytes of Quenthera_Data.pak"
  check "the restart asked with ranges" grep -q 'Quenthera_Data.pak.* "bytes=[1-9]' <(tail -n +"$from" "$QZT_SERVERS_DIR/logs/cdn.log")
  # The engine's journal trails its data by at most a second, so at most that much
  # (one second at every connection's rate) comes again.
  check "what was on disk was not fetched again" \
    [ $((before + again)) -le $(($(size_of Quenthera_Data.pak) + 8 * QZT_SLOW_RATE)) ]
}

case_second_launcher() {
  begin
  start_launcher
  wait_ready
  local first=$launcher_pid lines
  driver minimize "$title" || fail "the window could not be minimised"
  lines=$(cdn_lines)
  start_launcher
  expect_box "$text_running" 60
  wait_launcher_end 60
  check "the second launcher ended" [ $? != 124 ]
  launcher_pid=$first
  check "the first launcher still runs" launcher_running
  check "the first window is restored and in front" [ "$(driver state "$title")" = "normal foreground" ]
  check "the second launcher asked the CDN for nothing" [ "$(cdn_lines)" = "$lines" ]
}

# The direct path's list: three small files and two of a few MiB, straight from the CDN.
direct_names=(patch.ver boot.cfg client.ini ui.pak Quenthera.exe)

direct_completes_with_reports() {
  local name list=()
  for name in "${direct_names[@]}"; do list+=("$(url "$QZT_CDN_BASE" "$name")"); done
  write_list "${list[@]}"
  start_launcher
  wait_ready
  press_start
  wait_completed 120
  check "no engine was installed" [ ! -f "$(engine_folder)/QZTDownloadV32.exe" ]
  for name in "${direct_names[@]}"; do check "$name is byte-identical" same_as_cdn "$name"; done
  # The report goes out when the job is done; the agent server logs each record.
  local i
  for i in $(seq 100); do [ "$(reports | wc -l)" -ge "${#direct_names[@]}" ] && break; sleep 0.1; done
  reports >"$work/reports.txt"
  for name in "${direct_names[@]}"; do
    check "the report gives $name its $(size_of "$name") bytes" \
      grep -qx "$(size_of "$name") $(url "$QZT_CDN_BASE" "$name")" "$work/reports.txt"
  done
  check "one report record per file" [ "$(wc -l <"$work/reports.txt")" = "${#direct_names[@]}" ]
}

case_engine_manifest_missing() {
  export QZT_UPDATE_MANIFEST_FILE=$build/e2e/no-manifest.xml
  begin
  direct_completes_with_reports
  check "the manifest was asked for and missing" grep -q 'qztdownload_updater_test.xml HTTP/1.1" 404' \
    "$QZT_SERVERS_DIR/logs/update.log"
}

case_engine_archive_bad_digest() {
  # The update set with both archives changed after their digests were made.
  local bad=$build/e2e/update-bad-digest
  rm -rf "$bad"
  cp -r "$build/engine/update" "$bad"
  local archive
  for archive in $(find "$bad" -name 'QZTDownloadV32.zip' -o -name 'QZTDownloadV32.7z'); do
    printf 'X' | dd of="$archive" bs=1 seek=100 conv=notrunc status=none
  done
  export QZT_UPDATE_DIR=$bad
  begin
  direct_completes_with_reports
  check "an archive was fetched" grep -q 'QZTDownloadV32\.\(zip\|7z\) HTTP/1.1" 200' "$QZT_SERVERS_DIR/logs/update.log"
}

# Waits (bounded) until the fault server logged COUNT ranged requests of MODE (its lines
# come when a request ended); prints them.
fault_requests() {
  local mode=$1 count=$2 i
  for i in $(seq 100); do
    [ "$(grep -c "^$mode .* \"bytes=" "$QZT_SERVERS_DIR/logs/fault.log")" -ge "$count" ] && break
    sleep 0.1
  done
  grep "^$mode .* \"bytes=" "$QZT_SERVERS_DIR/logs/fault.log"
}

# The direct path only: the update server has no manifest, so the engine is unusable.
begin_direct() {
  export QZT_UPDATE_MANIFEST_FILE=$build/e2e/no-manifest.xml
  begin
}

# start_faulty_job URL...: the list, the launcher Ready, Start pressed.
start_faulty_job() {
  write_list "$@"
  start_launcher
  wait_ready
  press_start
}

# The job failed as a whole: the failure message, then the launcher still there and
# Ready again for another Start, Run off.
expect_job_failed() {
  expect_box "$text_failed" "$1"
  check "the launcher is still running" launcher_running
  check "the window is Ready again" driver wait-enabled "$title" $IDC_START 1 30000
  check "Run stays off" driver wait-enabled "$title" $IDC_RUN 0 0
}

# NAME is on disk shorter than the CDN's file (never complete, never marked done).
check_incomplete() {
  local have
  have=$(on_disk "$1")
  check "$1 is not complete ($have of $(size_of "$1") bytes)" [ "$have" -lt "$(size_of "$1")" ]
}

# direct_transfer_fails MODE COUNT: every transfer of the middle file of three meets the
# fault server's MODE. The job fails after COUNT requests of it: the file before it is
# complete, the file itself is never marked done (the next one is never started) and,
# unless the fault sent the whole body, it is shorter than the CDN's.
direct_transfer_fails() {
  begin_direct
  start_faulty_job "$(url "$QZT_CDN_BASE" patch.ver)" "$(url "$QZT_FAULT_BASE/$1" ui.pak)" \
    "$(url "$QZT_CDN_BASE" boot.cfg)"
  expect_job_failed 120
  check "the file before it is complete" same_as_cdn patch.ver
  [ "$1" = no-length ] || check_incomplete ui.pak
  check "the file after it was not started" [ ! -e "$download/boot.cfg" ]
  check "the percent did not reach 100%" [ "$(driver text "$title" $IDC_PERCENT)" != "100%" ]
  check "$2 requests of the failing file, no more" [ "$(fault_requests "$1" "$2" | wc -l)" = "$2" ]
}

case_direct_404_on_one_file() { direct_transfer_fails gone 3; }
case_direct_stalled_server() { direct_transfer_fails stall 3; }
case_direct_no_length() { direct_transfer_fails no-length 3; }
case_direct_redirect_loop() { direct_transfer_fails loop 6; }

case_direct_body_cut_short() {
  begin_direct
  write_list "$(url "$QZT_CDN_BASE" patch.ver)" "$(url "$QZT_FAULT_BASE/cut" ui.pak)"
  start_launcher
  wait_ready
  press_start
  wait_completed 90
  check "patch.ver is byte-identical" same_as_cdn patch.ver
  check "ui.pak is byte-identical" same_as_cdn ui.pak
  local lines first_sent
  lines=$(fault_requests cut 2)
  first_sent=$(echo "$lines" | head -n 1 | awk '{ print $3 }')
  check "the first transfer was cut short" [ "$first_sent" -lt "$(size_of ui.pak)" ]
  check "the second request takes up where the first stopped" \
    [ "$(echo "$lines" | sed -n 2p | awk '{ print $4 }')" = "\"bytes=$first_sent-\"" ]
  check "two requests in all" [ "$(echo "$lines" | wc -l)" = 2 ]
}


case_direct_refused_port() {
  begin_direct
  write_list "$(url "$QZT_CDN_BASE" patch.ver)" "$(url "$QZT_CDN_BASE" ui.pak)"
  start_launcher
  wait_ready
  # The CDN's port refuses from here on: the download's size check cannot reach it.
  servers_web_stop
  press_start
  expect_job_failed 90
  check "nothing was written" [ -z "$(ls -A "$download" 2>/dev/null)" ]
}



case_direct_full_disk() {
  local drive=$build/small-drive
  if ! mountpoint -q "$drive"; then
    say "skipped: the small drive is not mounted at $drive (mounting a tmpfs needs root)"
    exit 77
  fi
  begin_direct
  # The default download folder lies on the small drive.
  find "$drive" -mindepth 1 -delete
  mkdir -p "$(dirname "$download")"
  ln -sfn "$drive" "$download"
  local names=(patch.ver Quenthera.exe Quenthera_Movie.pak) name list=()
  for name in "${names[@]}"; do list+=("$(url "$QZT_CDN_BASE" "$name")"); done
  write_list "${list[@]}"
  start_launcher
  wait_ready
  driver press "$title" $IDC_START || fail "Start could not be pressed"
  local text
  text=$(driver answer "$caption" $IDCANCEL 90000) || fail "no disk prompt"
  say "the launcher says: $text"
  case $text in
    '해당 디스크(C:\Download\Quenthera\)의 공간이 부족('*') 합니다.') ;;
    *) fail "the disk prompt says \"$text\"" ;;
  esac
  check "Cancel leaves the window Ready" driver wait-enabled "$title" $IDC_START 1 30000
  check "Run stays off" driver wait-enabled "$title" $IDC_RUN 0 0
  for name in "${names[@]}"; do
    [ -e "$download/$name" ] || continue
    [ "$(on_disk "$name")" -lt "$(size_of "$name")" ] || check "$name, as long as the CDN's, is byte-identical" same_as_cdn "$name"
  done
}

case_direct_network_away_and_back() {
  begin_direct
  write_list "$(url "$QZT_CDN_BASE" patch.ver)" "$(url "$QZT_CDN_BASE/slow" Quenthera_Data.pak)"
  start_launcher
  wait_ready
  press_start
  local i
  for i in $(seq 300); do [ "$(on_disk Quenthera_Data.pak)" -ge 524288 ] && break; sleep 0.1; done
  check "the transfer is under way" [ "$(on_disk Quenthera_Data.pak)" -ge 524288 ]
  servers_web_stop
  local kept
  kept=$(on_disk Quenthera_Data.pak)
  say "the web servers went away with $kept bytes on disk"
  expect_job_failed 90
  servers_web_start || fail "the web servers did not come back"
  local from
  from=$(($(cdn_lines) + 1))
  # The player starts again.
  press_start
  wait_completed 120
  check "patch.ver is byte-identical" same_as_cdn patch.ver
  check "Quenthera_Data.pak is byte-identical" same_as_cdn Quenthera_Data.pak
  local again
  again=$(served_since Quenthera_Data.pak "$from")
  say "after the restart the CDN served $again bytes of Quenthera_Data.pak ($kept were on disk)"
  check "nothing on disk was fetched again" [ "$again" = "$(($(size_of Quenthera_Data.pak) - kept))" ]
}

"case_$case_name" || exit 1
say "passed"

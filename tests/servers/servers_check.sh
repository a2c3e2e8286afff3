#!/usr/bin/env bash
# Checks the local servers end to end: starts them with small content, fetches the file
# list, every file (first URL of each line, as the size probe does) and the skin package
# with curl and compares them with what was generated; checks the CDN's and the fault
# server's fault answers and the web servers' stop and start;
# reads the update manifest; runs
# the installer stand-in under Wine beside the fetched files (complete, then with one file
# missing and one cut short); sends a report with the launcher's own reporter to the
# agent server and reads its log; stops everything and checks that the ports are closed;
# then runs a command through "servers.sh run" and checks its status and the stop.
# Runs inside a test run's environment (Xvfb, wineserver), as CTest runs it.
# Usage: servers_check.sh BUILD_DIR INSTALLER_EXE REPORT_SENDER_EXE
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
installer=$2
sender=$3
prefix=$build/wineprefix

fail() { echo "servers_check: $*" >&2; exit 1; }
windows_path() { echo "Z:${1//\//\\}"; }

work=$(mktemp -d "$build/servers-check.XXXXXX")
# shellcheck source=scripts/servers.sh
source "$root/scripts/servers.sh"
trap 'servers_stop; rm -rf "$work"' EXIT

export QZT_SERVERS_DIR=$build/servers-check QZT_BIG_SIZE=3145729 QZT_SMALL_COUNT=5 QZT_AGENT_PORT=0
export QZT_INSTALLER=$installer QZT_UPDATE_DIR=$work/update
mkdir -p "$QZT_UPDATE_DIR/archives" "$work/dl"
printf '<?xml version="1.0"?><update><file url="@UPDATE_BASE@/archives/engine.zip"/></update>\n' \
  > "$QZT_UPDATE_DIR/qztdownload_updater_test.xml"
head -c 5000 /dev/zero > "$QZT_UPDATE_DIR/archives/engine.zip"
servers_start "$build" || fail "the servers did not start"

fetch() {  # fetch URL OUT: a file transfer as the direct download asks for it
  curl -sf --max-time 60 -H 'Range: bytes=0-' -o "$2" "$1" || fail "GET $1 failed"
}

# The file list: CR LF lines, one per file of the content table, some with a mirror first.
fetch "$QZT_FILELIST_URL" "$work/filelist.txt"
mapfile -t lines < <(tr -d '\r' < "$work/filelist.txt")
[ "$(grep -c $'\r$' "$work/filelist.txt")" = "${#lines[@]}" ] || fail "file list lines do not end with CR LF"
[ "${#lines[@]}" = "$(wc -l < "$QZT_CONTENT")" ] || fail "file list and content table disagree"
mirrored=$(printf '%s\n' "${lines[@]}" | grep -c '|') || true
[ "$mirrored" -ge 2 ] || fail "expected mirrored lines, found $mirrored"
[[ ${lines[-1]} == */QuentheraSetup.exe ]] || fail "the installer is not the last line: ${lines[-1]}"

# Every file, byte for byte.
while IFS=$'\t' read -r name size path; do
  line=$(printf '%s\n' "${lines[@]}" | grep -F "/$path" | head -n1)
  fetch "${line%%|*}" "$work/dl/$name"
  [ "$(stat -c %s "$work/dl/$name")" = "$size" ] || fail "$name: wrong size"
  cmp -s "$work/dl/$name" "$QZT_CDN_ROOT/$path" || fail "$name differs from the CDN's"
done < "$QZT_CONTENT"
cmp -s "$installer" "$work/dl/QuentheraSetup.exe" || fail "the CDN does not serve the installer stand-in"
[ "$(wc -l < "$QZT_SERVERS_DIR/logs/mirror.log")" = "$mirrored" ] || fail "mirror log does not show the mirrored files"
grep -q '" 206 3145729 "bytes=0-"$' "$QZT_SERVERS_DIR/logs/cdn.log" || fail "cdn log lacks the large file's 206"

# The fault answers of the CDN.
path=QNOnline/kr/Live/FullClient/Client/boot.cfg
headers() { curl -s -D - -o "$work/body" --max-time 20 "$1" | tr -d '\r'; }
headers "$QZT_CDN_BASE/fault/redirect/$path" | grep -qx "Location: $QZT_CDN_BASE/$path" || fail "redirect"
headers "$QZT_CDN_BASE/fault/redirect-loop/x" | grep -qx "Location: $QZT_CDN_BASE/fault/redirect-loop/x" ||
  fail "redirect loop"
h=$(headers "$QZT_CDN_BASE/fault/no-length/$path")
if grep -qi '^content-length:' <<<"$h" || ! grep -qi '^transfer-encoding: chunked' <<<"$h"; then
  fail "the no-length answer has a length: $h"
fi
cmp -s "$work/body" "$QZT_CDN_ROOT/$path" || fail "the no-length answer has another body"
[ "$(curl -s -o /dev/null -w '%{http_code}' --max-time 20 "$QZT_CDN_BASE/QNOnline/missing.pak")" = 404 ] ||
  fail "a missing file is not a 404"
[ "$(curl -s -o "$work/body" -w '%{http_code}' --max-time 20 "$QZT_CDN_BASE/slow/$path")" = 200 ] &&
  cmp -s "$work/body" "$QZT_CDN_ROOT/$path" || fail "the slow path does not serve the file"

# The fault server: well without a range, the fault with one ("status bytes" as curl saw
# them; a stalled answer is cut off by curl's time limit).
answer() { curl -s -o /dev/null --max-time "${3:-20}" -w '%{http_code} %{size_download}' ${2:+-H "Range: $2"} "$1"; }
big=QNOnline/kr/Live/FullClient/Client/Quenthera_Data.pak
for mode in cut stall no-length gone loop; do
  [ "$(answer "$QZT_FAULT_BASE/$mode/$big")" = "200 3145729" ] || fail "fault $mode: no whole answer without a range"
done
[ "$(answer "$QZT_FAULT_BASE/cut/$big" 'bytes=1-')" = "206 1572864" ] || fail "fault cut: not cut"
[ "$(answer "$QZT_FAULT_BASE/cut/$big" 'bytes=1-')" = "206 3145728" ] || fail "fault cut: cut twice"
[ "$(answer "$QZT_FAULT_BASE/stall/$big" 'bytes=0-' 2)" = "206 65536" ] || fail "fault stall"
[ "$(answer "$QZT_FAULT_BASE/no-length/$big" 'bytes=5-')" = "200 3145729" ] || fail "fault no-length"
[ "$(answer "$QZT_FAULT_BASE/gone/$big" 'bytes=0-')" = "404 0" ] || fail "fault gone"
curl -s -D - -o /dev/null -H 'Range: bytes=0-' "$QZT_FAULT_BASE/loop/$big" | tr -d '\r' |
  grep -qx "Location: $QZT_FAULT_BASE/loop/$big" || fail "fault loop"
[ "$(answer "$QZT_FAULT_BASE/other/$big")" = "404 0" ] || fail "an unknown fault is not a 404"
# The web servers go away and come back; the others stay.
servers_web_stop
if (exec 3<>"/dev/tcp/127.0.0.1/$QZT_CDN_PORT") 2>/dev/null; then fail "the CDN answers after servers_web_stop"; fi
(exec 3<>"/dev/tcp/127.0.0.1/$QZT_AGENT_PORT") 2>/dev/null || fail "the agent server went with the web servers"
servers_web_start || fail "the web servers did not come back"
curl -sf --max-time 20 -o /dev/null "$QZT_FILELIST_URL" || fail "the CDN did not come back"

# The skin package: exactly the 22 pictures.
fetch "$QZT_SKIN_URL" "$work/skin.zip"
expected=$( { echo bk_main.jpg; echo progressbar.jpg
  for b in start stop run close folder; do for s in "" _mo _se _di; do echo "btn_$b$s.jpg"; done; done; } | sort)
[ "$(zipinfo -1 "$work/skin.zip" | sort)" = "$expected" ] || fail "the skin package does not hold the 22 pictures"

# The update server: the manifest at its path with the server's own address filled in.
fetch "$QZT_MANIFEST_URL" "$work/manifest.xml"
grep -qF "url=\"$QZT_UPDATE_BASE/archives/engine.zip\"" "$work/manifest.xml" || fail "manifest address not filled in"
fetch "$QZT_UPDATE_BASE/archives/engine.zip" "$work/engine.zip"
[ "$(curl -s -o /dev/null -w '%{http_code}' --max-time 20 "$QZT_UPDATE_BASE/velmor/missing.xml")" = 404 ] ||
  fail "a missing update file is not a 404"

# The installer stand-in beside the fetched files records what it found, then ends.
run_installer() {
  QZT_INSTALLER_RECORD=$(windows_path "$work/record.txt") timeout 120 \
    "$root/scripts/wine-run.sh" "$prefix" "$work/dl/QuentheraSetup.exe" || fail "the installer stand-in failed"
  tail -n1 "$work/record.txt" | tr -d '\r' | cut -f3-
}
listed=$(( ${#lines[@]} - 1 ))  # every file but the check list itself
got=$(run_installer)
[ "$got" = "list=ok	listed=$listed	ok=$listed	missing=	wrong=" ] || fail "installer found: $got"
rm "$work/dl/boot.cfg"
truncate -s 100 "$work/dl/Quenthera_Data.pak"
got=$(run_installer)
[ "$got" = "list=ok	listed=$listed	ok=$((listed - 2))	missing=boot.cfg	wrong=Quenthera_Data.pak" ] ||
  fail "installer found: $got"

# One report through the launcher's reporter; the agent logs one line per record.
big_urls=${lines[-3]}
timeout 120 "$root/scripts/wine-run.sh" "$prefix" "$sender" "$QZT_AGENT_PORT" \
  quenthera 3145729 "$big_urls" quenthera 5000000000 "${lines[5]}" || fail "the report was not sent"
printf -v want 'report\t1\t1\tquenthera\t3145729\t1\t%s\nreport\t1\t2\tquenthera\t5000000000\t1\t%s' \
  "$big_urls" "${lines[5]}"
[ "$(cat "$QZT_AGENT_LOG")" = "$want" ] || fail "agent log: $(cat "$QZT_AGENT_LOG")"

# Stopped means stopped: nothing answers on the ports any more.
ports=("$QZT_CDN_PORT" "$QZT_MIRROR_PORT" "$QZT_UPDATE_PORT" "$QZT_AGENT_PORT" "$QZT_FAULT_PORT")
servers_stop
for port in "${ports[@]}"; do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then fail "port $port still answers after the stop"; fi
done
# The command form: the command sees the settings, its status comes back, nothing stays up.
status=0
bash "$root/scripts/servers.sh" run "$build" \
  bash -c 'curl -sf --max-time 20 -o /dev/null "$QZT_FILELIST_URL" && exit 7' 2>/dev/null || status=$?
[ "$status" = 7 ] || fail "servers.sh run gave status $status"
for port in "${ports[@]}"; do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then fail "port $port still answers after the run"; fi
done
echo "servers_check: passed (${#lines[@]} files, $mirrored mirrored)"

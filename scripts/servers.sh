#!/usr/bin/env bash
# Local stand-ins for the servers outside the launcher, all on 127.0.0.1:
#   CDN      nginx: the file list, the game files, the skin package, the installer stand-in
#   mirror   nginx: the same files on a second port (first URL of the mirrored lines)
#   update   nginx: the engine's update set (manifest, archives, digest files)
#   agent    servers/agent_server.py: decodes transfer reports, answers them, logs them
#   fault    servers/fault_server.py: the CDN's files, with file transfers answered badly
# The CDN also answers the faults a download must survive, for any PATH it serves:
# /fault/redirect/PATH (302 to PATH), /fault/redirect-loop/X (302 to itself),
# /fault/no-length/PATH (PATH without Content-Length, chunked) and /slow/PATH (PATH at
# QZT_SLOW_RATE per connection); a path it does not serve answers 404. The fault server
# cuts, stalls, sends without length or loses the files on ranged requests (its head
# says how); `servers_web_stop` and `servers_web_start` take the web servers away and
# bring them back, as a network that goes and comes back.
# Everything lives in one folder (default BUILD_DIR/servers): content under www/, the
# nginx configuration, logs/ (cdn.log, mirror.log, update.log: one line per request with
# status, body bytes and Range), agent.log (servers/agent_server.py explains its lines)
# and servers.env with the settings below as shell assignments. The logs start empty at
# every start; the content is kept and only remade where it changed.
#
# Usage:
#   scripts/servers.sh run BUILD_DIR COMMAND [ARGS...]
#       starts the servers, runs COMMAND with the settings in its environment, stops the
#       servers whatever happens (also on Ctrl-C) and ends with COMMAND's status.
#   source scripts/servers.sh; servers_start BUILD_DIR; trap servers_stop EXIT
#       the same from another script; servers_stop is safe to call more than once.
#
# Settings (environment; every one optional):
#   QZT_SERVERS_DIR       the servers' folder (default BUILD_DIR/servers)
#   QZT_CDN_PORT, QZT_MIRROR_PORT, QZT_UPDATE_PORT
#                         ports of the three web servers (default: free ports)
#   QZT_AGENT_PORT        port of the agent server (default 54547; 0 picks a free one)
#   QZT_FAULT_PORT        port of the fault server (default: a free port)
#   QZT_SLOW_RATE         bytes per second per connection under /slow/ (default 262144)
#   QZT_BIG_SIZE          bytes of the largest game file (default 314572800, 300 MiB)
#   QZT_SMALL_COUNT       number of small game files (default 24)
#   QZT_INSTALLER         the installer stand-in (default BUILD_DIR/installer/QuentheraSetup.exe)
#   QZT_SKIN_ZIP          the skin package (default: made by scripts/make-skin.sh)
#   QZT_UPDATE_DIR        folder the update server serves (default BUILD_DIR/engine/update)
#   QZT_UPDATE_MANIFEST   URL path of the manifest
#                         (default /velmor/qztdownload/update/v3_32/qztdownload_updater_test.xml)
#   QZT_UPDATE_MANIFEST_FILE  the manifest file (default: QZT_UPDATE_DIR + that path if it
#                         exists, else the file of the same name at the top of QZT_UPDATE_DIR);
#                         "@UPDATE_BASE@" in it is replaced by http://127.0.0.1:QZT_UPDATE_PORT.
#                         Without a manifest the update server answers it with 404.
# After servers_start these are exported as well: QZT_CDN_BASE, QZT_FILELIST_URL,
# QZT_SKIN_URL, QZT_UPDATE_BASE, QZT_MANIFEST_URL, QZT_AGENT_LOG, QZT_CONTENT (the table of
# make_content.py: local name, size, path under QZT_CDN_ROOT), QZT_CDN_ROOT, QZT_FAULT_BASE.

_servers_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

_servers_free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# _servers_wait_port PORT: waits (up to 30 s) until something accepts on 127.0.0.1:PORT.
_servers_wait_port() {
  local i
  for i in $(seq 300); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.1
  done
  echo "servers: nothing listens on 127.0.0.1:$1" >&2
  return 1
}

_servers_nginx_conf() {  # writes $dir/nginx.conf
  local user=""
  # As root nginx would hand its workers to an account that may not read the build tree.
  [ "$(id -u)" = 0 ] && user="user root;"
  # Without a manifest file the manifest's path answers 404, even where the update folder
  # holds the unfilled one.
  local update_manifest="location = $QZT_UPDATE_MANIFEST { return 404; }"
  [ -f "$dir/update-manifest.xml" ] &&
    update_manifest="location = $QZT_UPDATE_MANIFEST { alias $dir/update-manifest.xml; }"
  cat > "$dir/nginx.conf" <<CONF
$user
worker_processes 1;
pid $dir/run/nginx.pid;
error_log $dir/logs/error.log;
events { worker_connections 256; }
http {
  default_type application/octet-stream;
  types { text/plain txt lst; text/xml xml; application/zip zip; }
  log_format transfer '\$remote_addr [\$time_local] "\$request" \$status \$body_bytes_sent "\$http_range"';
  client_body_temp_path $dir/run/body;
  proxy_temp_path $dir/run/proxy;
  fastcgi_temp_path $dir/run/fastcgi;
  uwsgi_temp_path $dir/run/uwsgi;
  scgi_temp_path $dir/run/scgi;
  sendfile on;
  tcp_nopush on;
  keepalive_timeout 5;
  server_tokens off;
  server {
    listen 127.0.0.1:$QZT_CDN_PORT;
    root $QZT_CDN_ROOT;
    access_log $dir/logs/cdn.log transfer;
    location /fault/redirect/ { rewrite ^/fault/redirect/(.*)\$ $QZT_CDN_BASE/\$1 redirect; }
    location /fault/redirect-loop/ { return 302 $QZT_CDN_BASE\$request_uri; }
    location /slow/ { alias $QZT_CDN_ROOT/; limit_rate ${QZT_SLOW_RATE:-262144}; }
    location ~ ^/fault/no-length/(?<rest>.*)\$ {
      alias $QZT_CDN_ROOT/\$rest;
      # A body filter that never matches still drops Content-Length: the body goes chunked.
      sub_filter_types *;
      sub_filter QZT-NEVER-IN-A-BODY '';
    }
  }
  server { listen 127.0.0.1:$QZT_MIRROR_PORT; root $QZT_CDN_ROOT; access_log $dir/logs/mirror.log transfer; }
  server {
    listen 127.0.0.1:$QZT_UPDATE_PORT;
    root $QZT_UPDATE_DIR;
    access_log $dir/logs/update.log transfer;
    $update_manifest
  }
}
CONF
}

# servers_start BUILD_DIR: generates the content and starts the servers (see above).
# shellcheck disable=SC2034  # the settings are exported by name at the end
servers_start() {
  local build
  build=$(realpath -m "$1")
  local dir=${QZT_SERVERS_DIR:-$build/servers}
  mkdir -p "$dir/www" "$dir/logs" "$dir/run"
  dir=$(cd "$dir" && pwd)
  QZT_SERVERS_DIR=$dir
  if [ -s "$dir/run/nginx.pid" ] && kill -0 "$(cat "$dir/run/nginx.pid")" 2>/dev/null; then
    echo "servers: already running from $dir (servers_stop first)" >&2
    return 1
  fi

  QZT_CDN_PORT=${QZT_CDN_PORT:-$(_servers_free_port)}
  QZT_MIRROR_PORT=${QZT_MIRROR_PORT:-$(_servers_free_port)}
  QZT_UPDATE_PORT=${QZT_UPDATE_PORT:-$(_servers_free_port)}
  QZT_AGENT_PORT=${QZT_AGENT_PORT:-54547}
  QZT_UPDATE_DIR=${QZT_UPDATE_DIR:-$build/engine/update}
  QZT_UPDATE_MANIFEST=${QZT_UPDATE_MANIFEST:-/velmor/qztdownload/update/v3_32/qztdownload_updater_test.xml}
  QZT_CDN_ROOT=$dir/www
  QZT_CDN_BASE=http://127.0.0.1:$QZT_CDN_PORT
  QZT_UPDATE_BASE=http://127.0.0.1:$QZT_UPDATE_PORT
  QZT_AGENT_LOG=$dir/agent.log
  QZT_CONTENT=$dir/content.tsv

  # The skin package is drawn again only when its script changed.
  local skin=${QZT_SKIN_ZIP:-$dir/skin.zip}
  if [ -z "${QZT_SKIN_ZIP:-}" ] && { [ ! -s "$skin" ] || [ "$_servers_root/scripts/make-skin.sh" -nt "$skin" ]; }; then
    bash "$_servers_root/scripts/make-skin.sh" "$skin" || return 1
  fi
  local installer=${QZT_INSTALLER:-$build/installer/QuentheraSetup.exe}
  local installer_arg=()
  [ -f "$installer" ] && installer_arg=(--installer "$installer")
  python3 "$_servers_root/servers/make_content.py" --root "$QZT_CDN_ROOT" \
    --cdn-base "$QZT_CDN_BASE" --mirror-base "http://127.0.0.1:$QZT_MIRROR_PORT" \
    --big-size "${QZT_BIG_SIZE:-314572800}" --small-count "${QZT_SMALL_COUNT:-24}" \
    --skin "$skin" "${installer_arg[@]}" || return 1

  mkdir -p "$QZT_UPDATE_DIR"
  local manifest=${QZT_UPDATE_MANIFEST_FILE:-}
  if [ -z "$manifest" ]; then
    manifest=$QZT_UPDATE_DIR$QZT_UPDATE_MANIFEST
    [ -f "$manifest" ] || manifest=$QZT_UPDATE_DIR/$(basename "$QZT_UPDATE_MANIFEST")
  fi
  rm -f "$dir/update-manifest.xml"
  [ -f "$manifest" ] && sed "s|@UPDATE_BASE@|$QZT_UPDATE_BASE|g" "$manifest" > "$dir/update-manifest.xml"

  : > "$dir/logs/cdn.log"; : > "$dir/logs/mirror.log"; : > "$dir/logs/update.log"; : > "$QZT_AGENT_LOG"
  : > "$dir/logs/fault.log"
  _servers_nginx_conf
  # From here on servers_stop knows the folder, even when a start below fails.
  _servers_dir=$dir
  servers_web_start || { servers_stop; return 1; }
  _servers_start_python agent "$dir" agent_server.py --port "$QZT_AGENT_PORT" --log "$QZT_AGENT_LOG" ||
    { servers_stop; return 1; }
  QZT_AGENT_PORT=$(cat "$dir/run/agent.port")
  _servers_start_python fault "$dir" fault_server.py --port "${QZT_FAULT_PORT:-0}" --root "$QZT_CDN_ROOT" \
    --log "$dir/logs/fault.log" || { servers_stop; return 1; }
  QZT_FAULT_PORT=$(cat "$dir/run/fault.port")
  QZT_FAULT_BASE=http://127.0.0.1:$QZT_FAULT_PORT

  QZT_FILELIST_URL=$QZT_CDN_BASE/QNOnline/kr/Live/FullClient/filelist.txt
  QZT_SKIN_URL=$QZT_CDN_BASE/QNOnline/kr/Live/FullClient/skin_img.quenthera.kr.zip
  QZT_MANIFEST_URL=$QZT_UPDATE_BASE$QZT_UPDATE_MANIFEST
  local vars=(QZT_SERVERS_DIR QZT_CDN_PORT QZT_MIRROR_PORT QZT_UPDATE_PORT QZT_AGENT_PORT
    QZT_CDN_ROOT QZT_CDN_BASE QZT_FILELIST_URL QZT_SKIN_URL QZT_UPDATE_DIR QZT_UPDATE_BASE
    QZT_UPDATE_MANIFEST QZT_MANIFEST_URL QZT_AGENT_LOG QZT_CONTENT QZT_FAULT_PORT QZT_FAULT_BASE)
  local v
  : > "$dir/servers.env"
  for v in "${vars[@]}"; do
    export "${v?}"
    printf '%s=%q\n' "$v" "${!v}" >> "$dir/servers.env"
  done
}

# _servers_start_python NAME DIR SCRIPT ARGS...: starts servers/SCRIPT in the background
# with --port-file DIR/run/NAME.port and waits until it listens.
_servers_start_python() {
  local name=$1 dir=$2 script=$3 i
  shift 3
  rm -f "$dir/run/$name.port"
  python3 "$_servers_root/servers/$script" "$@" --port-file "$dir/run/$name.port" \
    </dev/null >>"$dir/logs/$name-stderr.log" 2>&1 &
  echo $! > "$dir/run/$name.pid"
  for i in $(seq 300); do
    [ -s "$dir/run/$name.port" ] && return 0
    kill -0 "$(cat "$dir/run/$name.pid")" 2>/dev/null || break
    sleep 0.1
  done
  echo "servers: the $name server did not start (logs/$name-stderr.log):" >&2
  tail -n 5 "$dir/logs/$name-stderr.log" >&2
  return 1
}

# _servers_end PIDFILE: ends the process named in PIDFILE (TERM, then KILL after 5 s).
_servers_end() {
  local pid i
  [ -s "$1" ] || return 0
  pid=$(cat "$1")
  kill "$pid" 2>/dev/null
  for i in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null || true
  rm -f "$1"
}

# servers_web_start: starts the web servers (CDN, mirror, update) of the running set
# again after servers_web_stop; waits until each accepts.
servers_web_start() {
  local dir=${_servers_dir:-} port
  [ -n "$dir" ] || return 1
  nginx -e "$dir/logs/error.log" -p "$dir" -c "$dir/nginx.conf" || return 1
  for port in "$QZT_CDN_PORT" "$QZT_MIRROR_PORT" "$QZT_UPDATE_PORT"; do
    _servers_wait_port "$port" || return 1
  done
}

# servers_web_stop: stops the web servers at once (open transfers are cut); the agent
# and fault servers go on.
servers_web_stop() {
  local dir=${_servers_dir:-} pid i
  [ -n "$dir" ] && [ -s "$dir/run/nginx.pid" ] || return 0
  pid=$(cat "$dir/run/nginx.pid")
  nginx -e "$dir/logs/error.log" -p "$dir" -c "$dir/nginx.conf" -s stop 2>/dev/null || kill "$pid" 2>/dev/null
  for i in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
  rm -f "$dir/run/nginx.pid"
}

# servers_stop_left DIR: stops what a servers_start on DIR (a servers' folder) left
# running when its script was killed before it could stop them.
servers_stop_left() {
  _servers_dir=$1
  servers_stop
}

# servers_stop: stops what servers_start started; quiet when nothing runs.
servers_stop() {
  local dir=${_servers_dir:-}
  [ -n "$dir" ] || return 0
  servers_web_stop
  _servers_end "$dir/run/agent.pid"
  _servers_end "$dir/run/fault.pid"
  _servers_dir=""
  return 0
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -uo pipefail
  case "${1:-}" in
    run)
      [ $# -ge 3 ] || { echo "usage: servers.sh run BUILD_DIR COMMAND [ARGS...]" >&2; exit 2; }
      build=$2; shift 2
      trap servers_stop EXIT
      trap 'exit 130' INT
      trap 'exit 143' TERM
      servers_start "$build" || exit 1
      # The command runs in the background so that a signal reaches the traps at once
      # (bash runs them only between commands); the traps end the command too.
      "$@" <&0 &
      child=$!
      trap 'kill -TERM "$child" 2>/dev/null; exit 130' INT
      trap 'kill -TERM "$child" 2>/dev/null; exit 143' TERM
      wait "$child"
      exit $?
      ;;
    *) sed -n '2,/^$/s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
  esac
fi

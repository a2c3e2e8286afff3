#!/usr/bin/env bash
# Pieces the benchmark scripts share (source it): a free loopback port, nginx serving a
# folder there, the clean-up, the measure of a native command, the CPU and memory of a
# Wine process sampled from outside, and the rows scripts/bench.sh gathers.

bench_free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# bench_nginx_start WORK WWW PORT [DIRECTIVE...]: nginx serves WWW on 127.0.0.1:PORT, its
# files in WORK; the directives go into its http block (e.g. "limit_rate 10000000;").
# WORK/access.log gets one line per request: status, body bytes sent, Range, path.
bench_nginx_start() {
  local work=$1 www=$2 port=$3; shift 3
  chmod 755 "$work" "$www"  # nginx's workers run as www-data
  cat > "$work/nginx.conf" <<CONF
worker_processes 2;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 256; }
http {
  log_format bench '\$status \$body_bytes_sent "\$http_range" \$uri';
  access_log $work/access.log bench;
  sendfile on;
  keepalive_requests 100000;
  $*
  server { listen 127.0.0.1:$port; root $www; }
}
CONF
  nginx -c "$work/nginx.conf"
}

# bench_served WORK PATH: body bytes nginx has sent for PATH so far (every request).
bench_served() { awk -v p="$2" '$4 == p {n += $2} END {printf "%.0f\n", n}' "$1/access.log"; }

# bench_nginx_stop WORK
bench_nginx_stop() { nginx -c "$1/nginx.conf" -s stop 2>/dev/null || true; }

# bench_cleanup WORK BUILD: nginx, the build's wineserver and the display stopped, WORK
# removed (wine-env.sh sourced).
bench_cleanup() {
  bench_nginx_stop "$1"
  wine_stop "$2/wineprefix"
  display_stop
  rm -rf "$1"
}

# bench_time OUT command...: runs the command quietly under /usr/bin/time; OUT gets
# "wall user sys peak_kib". Fails when the command fails.
bench_time() {
  local out=$1; shift
  /usr/bin/time -f "%e %U %S %M" -o "$out" "$@" >/dev/null 2>&1
}

# bench_ticks PID: CPU ticks of a process so far (utime + stime); 0 once it is gone.
bench_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }

# bench_wine_pid PATTERN PREFIX: the first process matching PATTERN that runs in the Wine
# prefix PREFIX (other work on the machine may run Wine too), or 0.
bench_wine_pid() {
  local p
  for p in $(pgrep -f "$1" || true); do
    tr '\0' '\n' < "/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$2" && { echo "$p"; return; }
  done
  echo 0
}

# bench_sample PATTERN PREFIX OUT: waits (at most 20 s) for the Wine process, then samples
# it every 100 ms until it ends; OUT gets "ticks peak_kib" as last seen.
bench_sample() {
  local pid=0 t h
  for _ in $(seq 400); do pid=$(bench_wine_pid "$1" "$2"); [ "$pid" != 0 ] && break; sleep 0.05; done
  [ "$pid" != 0 ] || return 0
  while [ -r "/proc/$pid/stat" ]; do
    t=$(bench_ticks "$pid"); h=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$h" ] && echo "$t $h" > "$3"
    sleep 0.1
  done
}

# bench_result TABLE NAME COLUMN=VALUE...: one measured row for scripts/bench.sh, appended
# to the file BENCH_RESULTS names (nothing when it is unset), as tab-separated fields.
bench_result() {
  [ -n "${BENCH_RESULTS:-}" ] || return 0
  local IFS=$'\t'
  echo "$*" >> "$BENCH_RESULTS"
}

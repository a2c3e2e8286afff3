#!/usr/bin/env bash
# Pieces the benchmark scripts share (source it): a free loopback port, nginx serving a
# folder there, the clean-up, and the measure of a native command.

bench_free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# bench_nginx_start WORK WWW PORT: nginx serves WWW on 127.0.0.1:PORT, its files in WORK.
bench_nginx_start() {
  chmod 755 "$1" "$2"  # nginx's workers run as www-data
  cat > "$1/nginx.conf" <<CONF
worker_processes 2;
pid $1/nginx.pid;
error_log $1/error.log;
events { worker_connections 256; }
http {
  access_log off;
  sendfile on;
  keepalive_requests 100000;
  server { listen 127.0.0.1:$3; root $2; }
}
CONF
  nginx -c "$1/nginx.conf"
}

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

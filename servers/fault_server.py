#!/usr/bin/env python3
"""A web server over the CDN's files that answers file transfers badly, on purpose.

The direct download sends a Range header with every file transfer; the size probes send
none. Requests without a Range header get the file whole and well (200, Content-Length),
so the probes pass; a ranged request for /MODE/PATH gets the fault MODE on PATH under the
root:

    cut        the headers promise the range, half of it comes, the connection closes;
               only the first ranged request of each PATH, the later ones are answered well
    stall      the headers and the first 64 KiB of the range, then silence until the
               client goes (at most --stall-seconds)
    no-length  200, the whole file without Content-Length, then the connection closes
    gone       404
    loop       302 back to the same URL, for ever

Any other first segment, or a path outside the root, answers 404. Each request is one
line of the log, after its answer ended:

    <MODE> <status> <body bytes sent> "<Range header or ->" /<PATH>

Usage: fault_server.py --root DIR --log FILE [--host 127.0.0.1] [--port 0]
                       [--port-file FILE] [--stall-seconds 60]
"""

import argparse
import os
import re
import signal
import socketserver
import sys
import threading

MODES = ("cut", "stall", "no-length", "gone", "loop")
STALL_PREFIX = 65536
CHUNK = 65536
RANGE = re.compile(r"^bytes=(\d+)-(\d*)$")


class Faults:
    def __init__(self, root, log_path, stall_seconds):
        self.root = os.path.realpath(root)
        self.log_path = log_path
        self.stall_seconds = stall_seconds
        self.lock = threading.Lock()
        self.cut_paths = set()

    def local(self, path):
        """The file under the root for a URL path, or None."""
        full = os.path.realpath(os.path.join(self.root, path.lstrip("/")))
        if not full.startswith(self.root + os.sep) or not os.path.isfile(full):
            return None
        return full

    def first_cut(self, path):
        with self.lock:
            if path in self.cut_paths:
                return False
            self.cut_paths.add(path)
            return True

    def log(self, mode, status, sent, range_text, path):
        with self.lock, open(self.log_path, "a", encoding="utf-8") as log:
            log.write('%s %d %d "%s" /%s\n' % (mode, status, sent, range_text or "-", path))


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        self.connection.settimeout(30)
        try:
            request_line = self.rfile.readline(4096).decode("latin-1").strip()
            headers = {}
            while True:
                line = self.rfile.readline(4096).decode("latin-1")
                if line in ("\r\n", "\n", ""):
                    break
                name, _, value = line.partition(":")
                headers[name.strip().lower()] = value.strip()
            parts = request_line.split(" ")
            if len(parts) < 2 or parts[0] != "GET":
                return
            self.answer(parts[1].split("?")[0], headers.get("range"))
        except (OSError, ValueError):
            pass

    def send_head(self, status, fields):
        reason = {200: "OK", 206: "Partial Content", 302: "Found", 404: "Not Found", 416: "Range Not Satisfiable"}[status]
        head = "HTTP/1.1 %d %s\r\n" % (status, reason)
        head += "".join("%s: %s\r\n" % field for field in fields)
        self.wfile.write((head + "Connection: close\r\n\r\n").encode("latin-1"))

    def send_body(self, path, first, count):
        sent = 0
        with open(path, "rb") as f:
            f.seek(first)
            while sent < count:
                data = f.read(min(CHUNK, count - sent))
                if not data:
                    break
                self.wfile.write(data)
                sent += len(data)
        self.wfile.flush()
        return sent

    def answer(self, url_path, range_text):
        faults = self.server.faults
        mode, _, rest = url_path.lstrip("/").partition("/")
        path = faults.local(rest) if mode in MODES else None
        if path is None:
            self.send_head(404, [("Content-Length", "0")])
            return faults.log(mode, 404, 0, range_text, rest)
        size = os.path.getsize(path)
        if not range_text:
            self.send_head(200, [("Content-Length", str(size))])
            return faults.log(mode, 200, self.send_body(path, 0, size), None, rest)
        if mode == "gone":
            self.send_head(404, [("Content-Length", "0")])
            return faults.log(mode, 404, 0, range_text, rest)
        if mode == "loop":
            host, port = self.server.server_address[:2]
            self.send_head(302, [("Location", "http://%s:%d%s" % (host, port, url_path)), ("Content-Length", "0")])
            return faults.log(mode, 302, 0, range_text, rest)
        if mode == "no-length":
            self.send_head(200, [])
            return faults.log(mode, 200, self.send_body(path, 0, size), range_text, rest)
        match = RANGE.match(range_text)
        first = int(match.group(1)) if match else 0
        last = int(match.group(2)) if match and match.group(2) else size - 1
        if first >= size:
            self.send_head(416, [("Content-Range", "bytes */%d" % size), ("Content-Length", "0")])
            return faults.log(mode, 416, 0, range_text, rest)
        last = min(last, size - 1)
        count = last - first + 1
        self.send_head(206, [("Content-Range", "bytes %d-%d/%d" % (first, last, size)),
                             ("Content-Length", str(count))])
        if mode == "cut" and faults.first_cut(rest):
            return faults.log(mode, 206, self.send_body(path, first, count // 2), range_text, rest)
        if mode == "stall":
            sent = self.send_body(path, first, min(count, STALL_PREFIX))
            self.wait_for_client_to_go(faults.stall_seconds)
            return faults.log(mode, 206, sent, range_text, rest)
        faults.log(mode, 206, self.send_body(path, first, count), range_text, rest)

    def wait_for_client_to_go(self, seconds):
        self.connection.settimeout(seconds)
        try:
            while self.connection.recv(4096):
                pass
        except OSError:
            pass


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file")
    parser.add_argument("--stall-seconds", type=float, default=60)
    args = parser.parse_args()

    server = Server((args.host, args.port), Handler)
    server.faults = Faults(args.root, args.log, args.stall_seconds)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write("%d\n" % server.server_address[1])
        os.replace(tmp, args.port_file)
    try:
        server.serve_forever()
    finally:
        server.server_close()


if __name__ == "__main__":
    main()

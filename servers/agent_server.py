#!/usr/bin/env python3
"""Stand-in for the maker's agent server.

Accepts the agent protocol on TCP: every message starts with a 14-byte header
(u16 category, u16 command, 6 zero bytes, u32 payload length, all little-endian) and is
padded to a multiple of 8. A report (category 768, command 154) carries a u32 record
count and that many 298-byte records:

    offset 0    33 bytes  job key, NUL-terminated
    offset 33  256 bytes  URL list (mirrors joined by "|"), NUL-terminated
    offset 289   8 bytes  bytes received, int64
    offset 297   1 byte   flag

Each record becomes one line of the log, tab-separated:

    report  <message no>  <record no>  <job>  <received>  <flag>  <urls>

Texts are decoded as CP949; a backslash, a tab and any control character are written as
a backslash escape (\\\\, \\t, \\xNN), so a line never holds a raw tab or line break inside
a field. Every report is answered with command 131 and one status byte. A malformed
message (wrong category, a record count that does not fit its payload, a payload beyond
the size limit) is written to the log as one "error" line and ends its connection.

Usage: agent_server.py [--host 127.0.0.1] [--port 54547] --log FILE
                       [--port-file FILE] [--status N]
With --port 0 the system picks a free port; --port-file receives the port in use once
the server listens (write-then-rename, so a reader never sees half a number).
"""

import argparse
import os
import signal
import socketserver
import struct
import sys
import threading

HEADER = struct.Struct("<HH6sI")
CATEGORY_AGENT = 768
COMMAND_REPORT = 154
COMMAND_REPLY = 131
RECORD_SIZE = 298
JOB_FIELD = 33
URL_FIELD = 256
MAX_PAYLOAD = 16 * 1024 * 1024
IDLE_SECONDS = 30


def frame(category, command, payload):
    """One message as the layer sends it: header, payload, zero padding to 8 bytes."""
    total = (HEADER.size + len(payload) + 7) // 8 * 8
    padded = payload + b"\0" * (total - HEADER.size - len(payload))
    return HEADER.pack(category, command, b"\0" * 6, len(padded)) + padded


def text_field(raw):
    """The text of a fixed field: up to its first NUL, CP949, escaped for one log field."""
    text = raw.split(b"\0", 1)[0].decode("cp949", errors="backslashreplace")
    out = []
    for ch in text:
        if ch == "\\":
            out.append("\\\\")
        elif ch == "\t":
            out.append("\\t")
        elif ord(ch) < 0x20 or ord(ch) == 0x7F:
            out.append("\\x%02x" % ord(ch))
        else:
            out.append(ch)
    return "".join(out)


def decode_record(raw):
    """(job, urls, received, flag) of one 298-byte record."""
    job = text_field(raw[:JOB_FIELD])
    urls = text_field(raw[JOB_FIELD:JOB_FIELD + URL_FIELD])
    received, flag = struct.unpack_from("<qB", raw, JOB_FIELD + URL_FIELD)
    return job, urls, received, flag


def decode_report(payload):
    """The records of a report payload; ValueError when the count does not fit."""
    if len(payload) < 4:
        raise ValueError("report payload of %d bytes has no record count" % len(payload))
    (count,) = struct.unpack_from("<I", payload)
    if 4 + count * RECORD_SIZE > len(payload):
        raise ValueError("%d records do not fit a payload of %d bytes" % (count, len(payload)))
    return [decode_record(payload[4 + i * RECORD_SIZE:4 + (i + 1) * RECORD_SIZE]) for i in range(count)]


class ReportLog:
    """Appends whole lines under a lock, flushed at once so that readers see them."""

    def __init__(self, path):
        self._file = open(path, "a", encoding="utf-8", newline="\n")
        self._lock = threading.Lock()
        self._messages = 0

    def report(self, records):
        with self._lock:
            self._messages += 1
            for index, (job, urls, received, flag) in enumerate(records, 1):
                self._file.write("report\t%d\t%d\t%s\t%d\t%d\t%s\n" % (self._messages, index, job, received, flag, urls))
            self._file.flush()

    def error(self, peer, text):
        with self._lock:
            self._file.write("error\t%s\t%s\n" % (peer, text))
            self._file.flush()


class AgentHandler(socketserver.BaseRequestHandler):
    def read_exact(self, size):
        chunks = []
        while size:
            chunk = self.request.recv(min(size, 65536))
            if not chunk:
                return None
            chunks.append(chunk)
            size -= len(chunk)
        return b"".join(chunks)

    def handle(self):
        self.request.settimeout(IDLE_SECONDS)
        peer = "%s:%d" % self.client_address[:2]
        log = self.server.log
        try:
            while True:
                header = self.read_exact(HEADER.size)
                if header is None:
                    return
                category, command, _, length = HEADER.unpack(header)
                if category != CATEGORY_AGENT or length > MAX_PAYLOAD:
                    log.error(peer, "message category %d command %d length %d refused" % (category, command, length))
                    return
                payload = self.read_exact(length)
                if payload is None:
                    log.error(peer, "connection closed inside a message of %d bytes" % length)
                    return
                if command != COMMAND_REPORT:
                    continue
                try:
                    records = decode_report(payload)
                except ValueError as e:
                    log.error(peer, str(e))
                    return
                log.report(records)
                self.request.sendall(frame(CATEGORY_AGENT, COMMAND_REPLY, bytes([self.server.status])))
        except OSError:
            return  # reset or idle: the client is gone


class AgentServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser(description="agent server stand-in")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=54547)
    parser.add_argument("--log", required=True)
    parser.add_argument("--port-file")
    parser.add_argument("--status", type=int, default=1, choices=range(256), metavar="0-255")
    args = parser.parse_args()

    server = AgentServer((args.host, args.port), AgentHandler)
    server.log = ReportLog(args.log)
    server.status = args.status
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write("%d\n" % server.server_address[1])
        os.replace(tmp, args.port_file)

    # serve_forever runs on its own thread so that a signal can end it from the main one.
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Tests of the agent server stand-in: decoding, the reply and the log, over loopback."""

import os
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import agent_server  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def record(job, urls, received, flag=1):
    """A record laid out as the launcher's reporter fills it (texts zero-padded)."""
    return (job.ljust(33, b"\0") + urls.ljust(256, b"\0") + struct.pack("<q", received) + bytes([flag]))


def report(*records):
    return agent_server.frame(768, 154, struct.pack("<I", len(records)) + b"".join(records))


FIRST = record(b"job", b"http://a.example/1.bin", 1000)
SECOND = record(b"job", b"http://a.example/2.bin|http://b.example/2.bin", 5000000000)


class Decoding(unittest.TestCase):
    def test_two_records_make_the_616_byte_message_the_reporter_sends(self):
        message = report(FIRST, SECOND)
        self.assertEqual(616, len(message))
        self.assertEqual(struct.pack("<I", 602), message[10:14])
        self.assertEqual([("job", "http://a.example/1.bin", 1000, 1),
                          ("job", "http://a.example/2.bin|http://b.example/2.bin", 5000000000, 1)],
                         agent_server.decode_report(message[14:]))

    def test_texts_stop_at_their_nul_and_never_spill_into_the_log_format(self):
        full_urls = b"u" * 255 + b"\0"
        self.assertEqual(("j" * 32, "u" * 255, -1, 0),
                         agent_server.decode_record(record(b"j" * 32, full_urls, -1, 0)))
        raw = record(b"a\tb\\c\nd", "http://호스트/파일".encode("cp949") + b"\x01", 7)
        job, urls, _, _ = agent_server.decode_record(raw)
        self.assertEqual("a\\tb\\\\c\\x0ad", job)
        self.assertEqual("http://호스트/파일\\x01", urls)

    def test_a_count_that_does_not_fit_the_payload_is_refused(self):
        payload = struct.pack("<I", 3) + FIRST + SECOND
        with self.assertRaises(ValueError):
            agent_server.decode_report(payload)
        with self.assertRaises(ValueError):
            agent_server.decode_report(b"\1\0")
        self.assertEqual([], agent_server.decode_report(struct.pack("<I", 0) + b"\0" * 4))


class Server(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.log = os.path.join(self.dir.name, "agent.log")
        port_file = os.path.join(self.dir.name, "port")
        self.proc = subprocess.Popen([sys.executable, os.path.join(HERE, "agent_server.py"), "--port", "0",
                                      "--log", self.log, "--port-file", port_file, "--status", "7"])
        deadline = time.monotonic() + 20
        while not os.path.exists(port_file):
            self.assertLess(time.monotonic(), deadline, "the agent server did not start")
            self.assertIsNone(self.proc.poll(), "the agent server ended")
            time.sleep(0.05)
        with open(port_file) as f:
            self.port = int(f.read())

    def tearDown(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        finally:
            if self.proc.poll() is None:
                self.proc.kill()
            self.dir.cleanup()

    def connect(self):
        s = socket.create_connection(("127.0.0.1", self.port), timeout=10)
        self.addCleanup(s.close)
        return s

    def read(self, s, size):
        data = b""
        while len(data) < size:
            chunk = s.recv(size - len(data))
            if not chunk:
                break
            data += chunk
        return data

    def log_lines(self, count):
        deadline = time.monotonic() + 10
        while True:
            with open(self.log, encoding="utf-8") as f:
                lines = f.read().splitlines()
            if len(lines) >= count or time.monotonic() > deadline:
                return lines
            time.sleep(0.05)

    def test_each_report_is_answered_and_logged_one_line_per_record(self):
        s = self.connect()
        s.sendall(report(FIRST, SECOND))
        self.assertEqual(agent_server.frame(768, 131, b"\x07"), self.read(s, 16))
        s.sendall(report(record(b"job2", b"http://a.example/3.bin", 7)))
        self.assertEqual(16, len(self.read(s, 16)))
        self.assertEqual(["report\t1\t1\tjob\t1000\t1\thttp://a.example/1.bin",
                          "report\t1\t2\tjob\t5000000000\t1\thttp://a.example/2.bin|http://b.example/2.bin",
                          "report\t2\t1\tjob2\t7\t1\thttp://a.example/3.bin"], self.log_lines(3))

    def test_a_malformed_report_is_logged_as_an_error_and_ends_the_connection(self):
        s = self.connect()
        s.sendall(agent_server.frame(768, 154, struct.pack("<I", 2) + FIRST))
        self.assertEqual(b"", self.read(s, 1))
        lines = self.log_lines(1)
        self.assertEqual(1, len(lines))
        self.assertTrue(lines[0].startswith("error\t127.0.0.1:"), lines[0])
        # The server goes on serving other connections.
        s2 = self.connect()
        s2.sendall(report(FIRST))
        self.assertEqual(16, len(self.read(s2, 16)))

    def test_a_message_of_another_category_ends_the_connection_unanswered(self):
        s = self.connect()
        s.sendall(agent_server.frame(256, 154, struct.pack("<I", 0)))
        self.assertEqual(b"", self.read(s, 1))


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""Benchmark peer: on every connection to 127.0.0.1:PORT, sends SIZE bytes and closes.

Usage: loopback_sender.py SIZE PORTFILE   (writes the chosen port to PORTFILE)
Runs until killed; every connection is served on its own thread.
"""
import socket
import sys
import threading

CHUNK = b"\0" * (1 << 20)


def serve(conn, size):
    try:
        left = size
        while left > 0:
            n = min(left, len(CHUNK))
            conn.sendall(CHUNK[:n])
            left -= n
    except OSError:
        pass
    finally:
        conn.close()


def main():
    size = int(sys.argv[1])
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    with open(sys.argv[2], "w") as f:
        f.write(str(listener.getsockname()[1]))
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn, size), daemon=True).start()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""An independent client of the service pipe, written from the wire format alone.

A frame is one message of a message-mode (SOCK_SEQPACKET) Unix socket:
  "DVDS", the payload length as unsigned 32-bit little-endian, the UTF-8 JSON payload
  (at most 262144 bytes).

usage: pipe_client.py SOCKET_PATH TIMEOUT_MS REQUEST...
Sends each request in turn on one connection and prints each reply payload on
its own line. Exit codes: 0 all answered, 2 no connection, 3 the server closed
without a reply ("NO_REPLY" printed), 4 no reply in time, 5 a malformed reply.
A reply the server left before it closed is read even when a request could
not be sent. PIPE_CLIENT_SEND_DELAY_MS, when set, waits that long between
the connect and the first request. PIPE_CLIENT_RUNS, when set, does all of
this that many times over, each time on a connection of its own, and exits
with the code of the first run that did not end with 0.
"""
import os
import socket
import struct
import sys
import time

MAGIC = b"DVDS"
MAX_PAYLOAD = 262144


def build_frame(payload: bytes) -> bytes:
    if len(payload) > MAX_PAYLOAD:
        raise ValueError("frame too large")
    return MAGIC + struct.pack("<I", len(payload)) + payload


def parse_frame(message: bytes) -> bytes:
    if len(message) < 8:
        raise ValueError("short frame")
    if message[:4] != MAGIC:
        raise ValueError("bad magic")
    (length,) = struct.unpack("<I", message[4:8])
    if length > MAX_PAYLOAD or 8 + length > len(message):
        raise ValueError("bad frame length")
    return message[8:8 + length]


def receive(sock: socket.socket) -> bytes:
    # A server that closed over a message it did not read makes the socket
    # report a reset before the messages it had sent: look again.
    try:
        return sock.recv(MAX_PAYLOAD + 16)
    except ConnectionResetError:
        return sock.recv(MAX_PAYLOAD + 16, socket.MSG_DONTWAIT)


def main() -> int:
    path, timeout_ms, requests = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    runs = int(os.environ.get("PIPE_CLIENT_RUNS", "1"))
    first_failure = 0
    for _ in range(max(1, runs)):
        code = one_run(path, timeout_ms, requests)
        sys.stdout.flush()
        if code != 0 and first_failure == 0:
            first_failure = code
    return first_failure


def one_run(path: str, timeout_ms: int, requests) -> int:
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
    with sock:  # each run closes its own connection before the next
        sock.settimeout(timeout_ms / 1000.0)
        try:
            sock.connect(path)
        except OSError as e:
            print("NO_CONNECTION", e)
            return 2
        delay = int(os.environ.get("PIPE_CLIENT_SEND_DELAY_MS", "0"))
        if delay > 0:
            time.sleep(delay / 1000.0)
        for request in requests:
            try:
                try:
                    sock.send(build_frame(request.encode("utf-8")))
                except OSError as e:
                    if isinstance(e, socket.timeout):
                        raise
                    # The server may have answered (a refusal) and closed before
                    # the request came: that answer is still there to read.
                message = receive(sock)
            except socket.timeout:
                print("TIMEOUT")
                return 4
            except OSError:
                print("NO_REPLY")
                return 3
            if not message:
                print("NO_REPLY")
                return 3
            try:
                print(parse_frame(message).decode("utf-8"))
            except ValueError as e:
                print("BAD_REPLY", e)
                return 5
            sys.stdout.flush()
        return 0


if __name__ == "__main__":
    sys.exit(main())

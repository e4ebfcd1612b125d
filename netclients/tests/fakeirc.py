#!/usr/bin/env python3
"""A scripted IRC server on 127.0.0.1 for the IRC client's tests.

usage: fakeirc.py PORT SCRIPT LOGFILE

It serves one connection, writes every line it receives to LOGFILE (one per
line, as received) and walks SCRIPT, a file of steps, one per line:
  expect WORD    wait (at most 20 s) until a received line starts with WORD
  send TEXT      send TEXT and CR LF; \\xNN, \\r, \\n and \\\\ are escapes
  raw TEXT       send TEXT as it stands after the escapes, without CR LF
  flood N        send N bytes of 'A' and no line end
  garbage N      send N bytes 0-255 (no CR or LF among them) and CR LF
  sleep MS       pause
  close          close the connection
It makes LOGFILE.ready once it listens; after the script it keeps reading
until the client closes, or 30 seconds passed.
"""
import socket
import sys
import time


def unescape(text):
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n == "x":
                out.append(int(text[i + 2:i + 4], 16))
                i += 4
                continue
            out += {"r": b"\r", "n": b"\n", "\\": b"\\"}.get(n, n.encode("latin-1"))
            i += 2
            continue
        out += c.encode("latin-1")
        i += 1
    return bytes(out)


def main():
    port, script, logname = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    steps = [l.rstrip("\n") for l in open(script, encoding="latin-1") if l.strip()]
    srv = socket.socket()
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", port))
    srv.listen(1)
    open(logname + ".ready", "w").close()
    srv.settimeout(30)
    conn, _ = srv.accept()
    log = open(logname, "w", encoding="latin-1")
    buf = b""
    lines = []

    def pump(timeout):
        nonlocal buf
        conn.settimeout(timeout)
        try:
            data = conn.recv(65536)
        except socket.timeout:
            return True
        except OSError:
            return False
        if not data:
            return False
        buf += data
        while b"\n" in buf:
            line, buf = buf.split(b"\n", 1)
            text = line.rstrip(b"\r").decode("latin-1")
            lines.append(text)
            log.write(text + "\n")
            log.flush()
        return True

    open_ = True
    for step in steps:
        word, _, arg = step.partition(" ")
        if word == "expect":
            deadline = time.time() + 20
            while open_ and not any(l.startswith(arg) for l in lines) and time.time() < deadline:
                open_ = pump(0.2)
            lines = [l for l in lines if not l.startswith(arg)]
        elif word == "send":
            conn.sendall(unescape(arg) + b"\r\n")
        elif word == "raw":
            conn.sendall(unescape(arg))
        elif word == "flood":
            conn.sendall(b"A" * int(arg))
        elif word == "garbage":
            conn.sendall(bytes(b for b in range(256) if b not in (10, 13)) * (int(arg) // 254 + 1) + b"\r\n")
        elif word == "sleep":
            end = time.time() + int(arg) / 1000
            while open_ and time.time() < end:
                open_ = pump(min(0.05, max(0.0, end - time.time())))
        elif word == "close":
            conn.close()
            open_ = False
            break
    deadline = time.time() + 30
    while open_ and time.time() < deadline:
        open_ = pump(0.5)
    log.close()


main()

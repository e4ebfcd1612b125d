#!/usr/bin/env python3
"""A scripted FTP server on 127.0.0.1 for the FTP client's tests.

usage: fakeftp.py PORT MODE LOGFILE

It serves one control connection, writes every command it receives to
LOGFILE (one per line) and behaves as MODE says:
  normal     multi-line greeting, USER/PASS, CWD, TYPE, PORT, RETR of a
             binary file holding CR and LF bytes, then 226
  badpass    530 after PASS
  retr550    550 for RETR
  stall      accepts RETR with 150 but never opens the data connection
  nofinal    sends half the data, closes it, never says 226
  wrongpeer  connects to the data port from 127.0.0.2 first, then as normal
  cwd550     550 for CWD, then as normal
It makes LOGFILE.ready once it listens, and ends after the control connection closes, or after 30 seconds.
"""
import socket
import sys
import time

PAYLOAD = bytes(range(256)) * 8 + b"\r\n\n\r\x1a" * 100


def main():
    port, mode, logname = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    srv = socket.socket()
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", port))
    srv.listen(1)
    open(logname + ".ready", "w").close()
    srv.settimeout(30)
    conn, _ = srv.accept()
    conn.settimeout(30)
    log = open(logname, "w")
    f = conn.makefile("rwb", buffering=0)

    def say(text):
        f.write(text.encode() + b"\r\n")

    say("220-Welcome to the test server")
    say("220-second line")
    say("220 ready")
    data_addr = None
    deadline = time.time() + 30
    while time.time() < deadline:
        line = f.readline()
        if not line:
            break
        cmd = line.decode("latin-1").rstrip("\r\n")
        log.write(cmd + "\n")
        log.flush()
        word = cmd.split(" ")[0].upper()
        arg = cmd[len(word) + 1:]
        if word == "USER":
            say("331 Password required")
        elif word == "PASS":
            say("530 Login incorrect" if mode == "badpass" else "230 Logged in")
        elif word == "CWD":
            say("550 No such directory" if mode == "cwd550" else "250 OK")
        elif word == "TYPE":
            say("200 Type set")
        elif word == "PORT":
            n = [int(x) for x in arg.split(",")]
            data_addr = (".".join(map(str, n[:4])), n[4] * 256 + n[5])
            say("200 PORT ok")
        elif word == "RETR":
            if mode == "retr550":
                say("550 No such file")
                continue
            say("150 Opening BINARY mode data connection")
            if mode == "stall":
                continue
            if mode == "wrongpeer":
                try:
                    bad = socket.socket()
                    bad.bind(("127.0.0.2", 0))
                    bad.connect(data_addr)
                    bad.sendall(b"FORGED DATA")
                    time.sleep(0.3)
                    bad.close()
                except OSError:
                    pass
            d = socket.create_connection(data_addr, timeout=10)
            if mode == "nofinal":
                d.sendall(PAYLOAD[: len(PAYLOAD) // 2])
                d.close()
                time.sleep(2)
                conn.close()
                break
            d.sendall(PAYLOAD)
            d.close()
            say("226 Transfer complete")
        elif word == "QUIT":
            say("221 Bye")
            break
        else:
            say("502 Not implemented")
    log.close()


if __name__ == "__main__":
    main()

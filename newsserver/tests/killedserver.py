#!/usr/bin/env python3
"""The news server killed (SIGKILL) at random moments while 16 clients post
into a JAM and a *.bbs group: after every restart both groups open, every post
that got 240 is there exactly once, and no Message-ID is stored twice. Fixed
seed, bounded rounds.

Usage: killedserver.py QUELLAN_BINARY BOARD_DIR PORT ROUNDS
"""
import os
import random
import signal
import socket
import subprocess
import sys
import threading
import time

BIN, BOARD, PORT, ROUNDS = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
GROUPS = ["demo.general", "demo.hudson"]
rng = random.Random(25)
acked = {g: set() for g in GROUPS}
lock = threading.Lock()
failures = []


def fail(text):
    failures.append(text)
    print("FAIL:", text, flush=True)


def start():
    env = dict(os.environ, QUELLAN_BIND_ADDRESS="127.0.0.1")
    p = subprocess.Popen([BIN, "-NODNS"], cwd=BOARD, env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(500):
        try:
            socket.create_connection(("127.0.0.1", PORT), timeout=1).close()
            return p
        except OSError:
            time.sleep(0.02)
    fail("server does not listen")
    return p


class Conn:
    def __init__(self):
        self.sock = socket.create_connection(("127.0.0.1", PORT), timeout=10)
        self.f = self.sock.makefile("rb")

    def line(self):
        l = self.f.readline()
        if not l:
            raise EOFError
        return l.rstrip(b"\r\n").decode("latin-1")

    def cmd(self, text):
        self.sock.sendall(text.encode() + b"\r\n")
        return self.line()


def poster(worker, round_no, stop):
    n = 0
    try:
        c = Conn()
        c.line()
        while not stop.is_set():
            group = GROUPS[(worker + n) % 2]
            msgid = "k%d.%d.%d@kill.test" % (round_no, worker, n)
            n += 1
            if not c.cmd("POST").startswith("340"):
                return
            c.sock.sendall(("From: Poster %d <p@kill.test>\r\nNewsgroups: %s\r\nSubject: round %d post %d\r\n"
                            "Message-ID: <%s>\r\n\r\nbody of %s\r\n.\r\n" % (worker, group, round_no, n, msgid, msgid)).encode())
            if c.line().startswith("240"):
                with lock:
                    acked[group].add("<%s>" % msgid)
    except (OSError, EOFError):
        pass


def stored_ids(c, group):
    r = c.cmd("GROUP " + group)
    if not r.startswith("211 "):
        fail("GROUP %s after a kill: %s" % (group, r))
        return []
    first, last = r.split()[2], r.split()[3]
    if c.cmd("XOVER %s-%s" % (first, last)) != "224 Overview information follows":
        fail("XOVER of " + group)
        return []
    ids = []
    while True:
        l = c.line()
        if l == ".":
            return ids
        ids.append(l.split("\t")[4])


def verify():
    c = Conn()
    c.line()
    for g in GROUPS:
        ids = [i for i in stored_ids(c, g) if i.endswith("@kill.test>")]
        seen = set()
        for i in ids:
            if i in seen:
                fail("%s stored twice in %s" % (i, g))
            seen.add(i)
        missing = acked[g] - seen
        if missing:
            fail("%d acknowledged posts missing from %s, e.g. %s" % (len(missing), g, sorted(missing)[:3]))
    c.cmd("QUIT")
    c.sock.close()


for round_no in range(ROUNDS):
    server = start()
    stop = threading.Event()
    workers = [threading.Thread(target=poster, args=(w, round_no, stop)) for w in range(16)]
    for w in workers:
        w.start()
    time.sleep(rng.uniform(0.05, 0.4))
    server.send_signal(signal.SIGKILL)
    server.wait()
    stop.set()
    for w in workers:
        w.join(15)
    server = start()
    verify()
    server.send_signal(signal.SIGTERM)
    try:
        server.wait(15)
    except subprocess.TimeoutExpired:
        server.kill()
        fail("server did not stop on SIGTERM")
    if failures:
        break

total = sum(len(v) for v in acked.values())
print("%d rounds, %d acknowledged posts" % (ROUNDS, total))
if total == 0:
    fail("no post was acknowledged")
sys.exit(1 if failures else 0)

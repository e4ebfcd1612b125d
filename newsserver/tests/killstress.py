#!/usr/bin/env python3
"""Posters against a news server that is killed with SIGKILL at random moments.

Usage: killstress.py QUELLAN BOARD_DIR PORT ROUNDS SEED

Each round starts the server, lets 16 clients post to a JAM group
(demo.general) and a *.bbs group (demo.hudson) until the server is killed
at a random moment, then starts the next round. At the end every post that
got 240 must be in its group exactly once, no two messages may share a
number or a subject, and the bases must take one more post each.
Exit code 0 when all holds; the reasons are printed otherwise.
"""
import os
import random
import signal
import socket
import subprocess
import sys
import threading
import time

QUELLAN, BOARD, PORT, ROUNDS, SEED = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
GROUPS = ["demo.general", "demo.hudson"]
POSTERS = 16
rng = random.Random(SEED)
acked = {g: set() for g in GROUPS}
lock = threading.Lock()
problems = []


def start_server():
    out = open(os.path.join(BOARD, "stress.out"), "ab")
    env = dict(os.environ, QUELLAN_BIND_ADDRESS="127.0.0.1")
    p = subprocess.Popen([QUELLAN, "-NODNS"], cwd=BOARD, stdin=subprocess.DEVNULL, stdout=out, stderr=out, env=env)
    deadline = time.time() + 15
    while time.time() < deadline:
        try:
            s = socket.create_connection(("127.0.0.1", PORT), timeout=2)
            s.close()
            return p
        except OSError:
            time.sleep(0.02)
    p.kill()
    raise SystemExit("the server did not start")


def line(f):
    return f.readline().decode("latin-1").rstrip("\r\n")


def poster(rnd, n, stop):
    try:
        s = socket.create_connection(("127.0.0.1", PORT), timeout=10)
        f = s.makefile("rwb")
        if not line(f).startswith("20"):
            return
        i = 0
        while not stop.is_set():
            group = GROUPS[(n + i) % 2]
            subject = "stress r%d c%d p%d" % (rnd, n, i)
            f.write(b"POST\r\n")
            f.flush()
            if not line(f).startswith("340"):
                return
            art = ("From: Poster %d <p%d@example.com>\r\nNewsgroups: %s\r\nSubject: %s\r\n\r\n" % (n, n, group, subject))
            art += "".join("line %d of %s\r\n" % (k, subject) for k in range(5)) + ".\r\n"
            f.write(art.encode())
            f.flush()
            r = line(f)
            if r.startswith("240"):
                with lock:
                    acked[group].add(subject)
            i += 1
    except (OSError, ValueError):
        pass


def overview(group):
    s = socket.create_connection(("127.0.0.1", PORT), timeout=30)
    f = s.makefile("rwb")
    line(f)
    f.write(("GROUP %s\r\n" % group).encode())
    f.flush()
    g = line(f)
    if not g.startswith("211"):
        problems.append("%s: GROUP answered %s" % (group, g))
        return []
    f.write(b"XOVER 1-\r\n")
    f.flush()
    rows = []
    if not line(f).startswith("224"):
        problems.append("%s: XOVER refused" % group)
        return []
    while True:
        l = line(f)
        if l == ".":
            break
        rows.append(l.split("\t"))
    f.write(b"QUIT\r\n")
    f.flush()
    s.close()
    return rows


def main():
    for rnd in range(ROUNDS):
        p = start_server()
        stop = threading.Event()
        threads = [threading.Thread(target=poster, args=(rnd, n, stop)) for n in range(POSTERS)]
        for t in threads:
            t.start()
        time.sleep(rng.uniform(0.05, 0.6))
        p.send_signal(signal.SIGKILL)
        p.wait()
        stop.set()
        for t in threads:
            t.join(15)
    p = start_server()
    try:
        for group in GROUPS:
            rows = overview(group)
            numbers = [r[0] for r in rows if r]
            subjects = [r[1] for r in rows if len(r) > 1 and r[1].startswith("stress ")]
            if len(numbers) != len(set(numbers)):
                problems.append("%s: a number is used twice" % group)
            if len(subjects) != len(set(subjects)):
                problems.append("%s: a post is stored twice" % group)
            missing = acked[group] - set(subjects)
            if missing:
                problems.append("%s: %d acknowledged posts missing, e.g. %s" % (group, len(missing), sorted(missing)[:3]))
        # The bases take the next post.
        for group in GROUPS:
            s = socket.create_connection(("127.0.0.1", PORT), timeout=10)
            f = s.makefile("rwb")
            line(f)
            f.write(b"POST\r\n")
            f.flush()
            line(f)
            f.write(("From: After <a@example.com>\r\nNewsgroups: %s\r\nSubject: after the kills\r\n\r\nok\r\n.\r\n" % group).encode())
            f.flush()
            r = line(f)
            if not r.startswith("240"):
                problems.append("%s: the post after the kills got %s" % (group, r))
            s.close()
    finally:
        p.send_signal(signal.SIGTERM)
        try:
            p.wait(15)
        except subprocess.TimeoutExpired:
            p.kill()
    total = sum(len(v) for v in acked.values())
    print("%d rounds, %d acknowledged posts" % (ROUNDS, total))
    for pr in problems:
        print(pr)
    if total == 0:
        print("no post was acknowledged")
        return 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

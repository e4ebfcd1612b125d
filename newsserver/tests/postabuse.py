#!/usr/bin/env python3
"""POST under abuse against the demo board's news server: a large post that no
named group takes writes nothing to disk, an article over the size limit gets
441 and stores nothing, a group named twice is posted to once, spool files
are readable by the server's user only, and a full *.bbs text file is
logged. With the argument "emfile" instead: a server without file handles
answers GROUP with 503 (not 411), logs the reason once, and serves again
when handles are free.

Usage: postabuse.py PORT BOARD_DIR [limits | emfile SERVER_PID]
"""
import os
import re
import socket
import stat
import sys
import time

PORT = int(sys.argv[1])
BOARD = sys.argv[2]
MODE = sys.argv[3] if len(sys.argv) > 3 else "limits"
failures = []


def check(cond, text):
    if not cond:
        failures.append(text)
        print("FAIL:", text, flush=True)


class Conn:
    def __init__(self, timeout=30):
        self.sock = socket.create_connection(("127.0.0.1", PORT), timeout=timeout)
        self.buf = b""

    def line(self):
        while b"\n" not in self.buf:
            data = self.sock.recv(65536)
            if not data:
                raise EOFError("connection closed")
            self.buf += data
        raw, self.buf = self.buf.split(b"\n", 1)
        return raw.rstrip(b"\r").decode("latin-1")

    def cmd(self, text):
        self.sock.sendall(text.encode("latin-1") + b"\r\n")
        return self.line()

    def close(self):
        self.sock.close()


SPOOL = re.compile(r"^[A-Za-z0-9_]+\.\$\$\$$")


def spool_files():
    return [n for n in os.listdir(BOARD) if SPOOL.match(n)]


def group_count(c, name):
    reply = c.cmd("GROUP " + name)
    check(reply.startswith("211 "), "GROUP %s: %s" % (name, reply))
    return int(reply.split()[1]) if reply.startswith("211 ") else -1


def post(c, groups, body_bytes, pause_check=None):
    """Posts an article with a body of about body_bytes; returns the reply and
    the spool files seen while the body was on its way."""
    reply = c.cmd("POST")
    check(reply.startswith("340"), "POST: " + reply)
    head = ("From: Abuse Tester <abuse@example.org>\r\nNewsgroups: %s\r\nSubject: size %d\r\n\r\n"
            % (groups, body_bytes)).encode()
    c.sock.sendall(head)
    line = b"x" * 998 + b"\r\n"
    chunk = line * 64
    seen = set()
    sent = 0
    first = True
    while sent < body_bytes:
        c.sock.sendall(chunk)
        sent += len(chunk)
        if first and pause_check:
            time.sleep(0.3)
            pause_check()
        first = False
        seen.update(spool_files())
    c.sock.sendall(b".\r\n")
    return c.line(), seen


def limits():
    c = Conn()
    check(c.line().startswith("200 "), "greeting")
    before_general = group_count(c, "demo.general")
    before_announce = group_count(c, "demo.announce")

    # 1. 3 MB to a group that takes no posts (level 0): refused, never spooled.
    reply, seen = post(c, "demo.announce", 3 * 1024 * 1024)
    check(reply.startswith("440"), "post to a level-0 group: " + reply)
    check(not seen, "a post no group takes was spooled: %s" % sorted(seen))
    check(group_count(c, "demo.announce") == before_announce, "level-0 group changed")

    # 2. Over the limit (4 MB by default): 441, nothing stored, nothing left.
    reply, seen = post(c, "demo.general", 5 * 1024 * 1024)
    check(reply.startswith("441"), "post over the limit: " + reply)
    check(group_count(c, "demo.general") == before_general, "an article over the limit was stored")
    check(not spool_files(), "spool file left after a refused post: %s" % spool_files())

    # 3. A group named three times, in other cases: stored once.
    modes = []

    def look():
        for n in spool_files():
            modes.append(stat.S_IMODE(os.stat(os.path.join(BOARD, n)).st_mode))

    reply, seen = post(c, "demo.general,DEMO.General,demo.GENERAL", 200 * 1024, look)
    check(reply.startswith("240"), "post to a group named thrice: " + reply)
    check(group_count(c, "demo.general") == before_general + 1, "a group named thrice got more than one copy")
    # 4. The spool file is the server user's alone.
    check(modes and all(m == 0o600 for m in modes), "spool file modes %s" % [oct(m) for m in modes])
    check(not spool_files(), "spool file left after a post: %s" % spool_files())

    # 5. A full *.bbs text file: 441 and a log line that says why.
    reply, seen = post(c, "demo.hudson", 1000)
    check(reply.startswith("441"), "post into a full text file: " + reply)
    log = open(os.path.join(BOARD, "quellan.log"), encoding="latin-1").read()
    check("could not be saved - message base full (error 99)" in log, "no log line for the full text file")
    c.cmd("QUIT")
    c.close()


def server_handles():
    """The server's open descriptors and its limit of them."""
    pid = sys.argv[4]
    limit = -1
    with open("/proc/%s/limits" % pid) as f:
        for l in f:
            if l.startswith("Max open files"):
                limit = int(l.split()[3])
    return len(os.listdir("/proc/%s/fd" % pid)), limit


def greeted(c, seconds):
    """The greeting came within `seconds`; None when the server closed."""
    c.sock.settimeout(seconds)
    try:
        ok = c.line().startswith("200 ")
    except socket.timeout:
        return False
    except (EOFError, ConnectionError):
        return None
    finally:
        c.sock.settimeout(10)
    check(ok, "greeting")
    return True


def take_greeted(queued, held):
    """Moves the queued clients that have been greeted to held (and drops
    those the server closed); true when any was greeted."""
    any_greeted = False
    for c in list(queued):
        state = greeted(c, 0.01)
        if state is False:
            continue
        queued.remove(c)
        if state:
            held.append(c)
            any_greeted = True
        else:
            c.close()
    return any_greeted


def wait_all_handles_used(queued, held):
    """Waits until the server holds every handle it may have, steadily,
    while a client still waits for its greeting; false after 60 s."""
    steady = 0
    for _ in range(600):
        used, limit = server_handles()
        moved = take_greeted(queued, held)
        steady = steady + 1 if used >= limit and not moved and queued else 0
        if steady >= 5:
            return True
        if not queued:
            queued.append(Conn(timeout=10))
        time.sleep(0.1)
    return False


def emfile():
    a = Conn(timeout=10)
    check(a.line().startswith("200 "), "greeting")
    check(a.cmd("GROUP demo.general").startswith("211 "), "GROUP before the handles run out")
    # Use up the server's file handles with idle clients: each is greeted,
    # until one waits with every handle in use.
    held, queued = [], []
    for _ in range(200):
        c = Conn(timeout=10)
        state = False
        for _ in range(600):
            state = greeted(c, 0.1)
            used, limit = server_handles()
            if state is not False or used >= limit:
                break
        if state:
            held.append(c)
            continue
        queued.append(c)
        break
    check(wait_all_handles_used(queued, held), "the server's handles are not all in use")
    replies = []
    for _ in range(2):
        b = held.pop(0)  # a greeted session
        replies.append(b.cmd("GROUP demo.general"))
        b.close()
        # A queued client takes the handle that the session ending frees.
        check(wait_all_handles_used(queued, held), "the server's handles are not all in use again")
    held += queued
    check(all(r.startswith("503") for r in replies), "GROUP without file handles: %s" % replies)
    log = open(os.path.join(BOARD, "quellan.log"), encoding="latin-1").read()
    lines = [l for l in log.splitlines() if "too many open files" in l]
    check(len(lines) == 1, "the reason is logged %d times" % len(lines))
    for c in held:
        c.close()
    a.close()
    # With handles free again, GROUP works.
    for _ in range(50):
        try:
            c = Conn(timeout=5)
            if c.line().startswith("200 "):
                r = c.cmd("GROUP demo.general")
                c.close()
                if r.startswith("211 "):
                    break
        except (socket.timeout, EOFError, ConnectionError):
            pass
        time.sleep(0.2)
    else:
        check(False, "GROUP does not work again after the handles are free")


(limits if MODE == "limits" else emfile)()
if failures:
    print("%d failure(s)" % len(failures))
    sys.exit(1)
print("ok")

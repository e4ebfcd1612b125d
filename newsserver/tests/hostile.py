#!/usr/bin/env python3
"""Hostile clients against the news server: garbage command lines, binary
bytes, NUL, huge lines, odd ranges, malformed posts and connections dropped
mid-command, some of them at the same time. After each burst of garbage a
well-formed command must still get its answer, and every post the server
accepted must be found afterwards. Fixed seeds, bounded counts.

Usage: hostile.py PORT BOARD_DIR
"""
import random
import socket
import sys
import threading

PORT = int(sys.argv[1])
failures = []
lock = threading.Lock()

WORDS = ["ARTICLE", "BODY", "HEAD", "STAT", "GROUP", "LAST", "NEXT", "LIST", "LIST ACTIVE",
         "LIST NEWSGROUPS", "LIST OVERVIEW.FMT", "NEWGROUPS", "XOVER", "AUTHINFO USER",
         "AUTHINFO PASS", "AUTHINFO", "AUTHINFO GENERIC", "MODE READER", "MODE STREAM", "HELP",
         "SLAVE", "XCRASH", "IHAVE", "LISTGROUP", "XHDR", "DATE", ""]
ARGS = ["0-4294967296", "-5", "5-3", "abc", "1-", "0", "4294967295", "4294967296", "-", "1--2",
        "99999999999999999999", "<x@y>", "<>", "<", "*", "demo.general", "DEMO.GENERAL", "\x00",
        "\xff" * 300, "%s%s%n", "1-2-3", "  ", "-1-", "2147483647-2147483648", "1 2 3 4 5",
        "-2147483648", "John Doe", "secret", "\t", "\x1b[2J"]


def fail(text):
    with lock:
        failures.append(text)


class Conn:
    def __init__(self):
        self.sock = socket.create_connection(("127.0.0.1", PORT), timeout=15)
        self.buf = b""

    def line(self):
        while b"\n" not in self.buf:
            data = self.sock.recv(65536)
            if not data:
                raise EOFError("connection closed")
            self.buf += data
        raw, self.buf = self.buf.split(b"\n", 1)
        return raw.rstrip(b"\r")

    def send(self, data):
        self.sock.sendall(data)

    def until(self, prefix):
        """Reads lines until one starts with prefix (bounded by the socket time-out)."""
        for _ in range(200000):
            if self.line().startswith(prefix):
                return True
        return False

    def close(self):
        self.sock.close()


def garbage_line(rnd):
    k = rnd.random()
    if k < 0.55:
        text = rnd.choice(WORDS) + "".join(" " + rnd.choice(ARGS) for _ in range(rnd.randint(0, 3)))
        return text.encode("latin-1")
    if k < 0.75:
        return bytes(rnd.choice(b"ABCZ \t\x00\x01\x7f\x80\xff\r") for _ in range(rnd.randint(0, 400)))
    if k < 0.85:
        return b"X" * rnd.choice([511, 512, 513, 4096, 70000])
    return rnd.choice(WORDS).encode() + b" " + bytes(rnd.randint(0, 255) for _ in range(rnd.randint(0, 40))).replace(b"\n", b"")


def garbage_session(seed):
    rnd = random.Random(seed)
    c = Conn()
    try:
        if not c.line().startswith(b"20"):
            fail("%d: no greeting" % seed)
            return
        for _ in range(rnd.randint(1, 25)):
            line = garbage_line(rnd).replace(b"\n", b" ")
            c.send(line + rnd.choice([b"\r\n", b"\n"]))
        # A well-formed command after the garbage is still answered.
        c.send(b"GROUP demo.general\r\n")
        if not c.until(b"211 "):
            fail("%d: GROUP unanswered after garbage" % seed)
    except (OSError, EOFError) as e:
        fail("%d: %r" % (seed, e))
    finally:
        c.close()


def dropped_session(seed):
    rnd = random.Random(seed)
    try:
        c = Conn()
    except OSError as e:
        fail("%d: connect %r" % (seed, e))
        return
    c.send(rnd.choice([b"GROUP demo.gen", b"POST\r\nFrom: x\r\n", b"XOVER 1-", b"AUTHINFO USER John",
                       b"ARTICLE 1\r\n", b"LIST\r\n", b"\xff\x00\xff"]))
    if rnd.random() < 0.5:  # reset instead of an orderly close
        c.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
    c.close()


JUNK_POSTS = [
    b"From\r\n\r\n.\r\n",
    b":\r\n:\r\n.\r\n",
    b"Newsgroups: " + b",".join([b"x"] * 3000) + b"\r\n\r\n.\r\n",
    b"From: a\r\nNewsgroups: \r\n\r\n.\r\n",
    b"\x00\xff\x01 garbage \x80\r\n\r\n.\r\n",
    b"Subject: " + b"s" * 100000 + b"\r\n\r\n.\r\n",
    b"From: <>\r\nNewsgroups: demo.general,,,\r\nSubject:\r\n\r\n\x00\x00\r\n.\r\n",
    b"\r\n.\r\n",
    b".\r\n",
]


def post_session(seed, posted):
    rnd = random.Random(seed)
    c = Conn()
    try:
        c.line()
        c.send(b"AUTHINFO USER John Doe\r\nAUTHINFO PASS secret\r\nPOST\r\n")
        c.line()
        c.line()
        r = c.line()
        if not r.startswith(b"340"):
            fail("%d: POST answered %r" % (seed, r))
            return
        if rnd.random() < 0.6:
            mid = "hostile-%d@example.com" % seed
            c.send(("From: Hostile <h@example.com>\r\nNewsgroups: demo.general\r\nSubject: hostile %d\r\n"
                    "Message-ID: <%s>\r\n\r\nbody %d\r\n..dot\r\n.\r\n" % (seed, mid, seed)).encode())
            r = c.line()
            if r.startswith(b"240"):
                with lock:
                    posted.append(mid)
            else:
                fail("%d: good post answered %r" % (seed, r))
        else:
            c.send(rnd.choice(JUNK_POSTS))
            c.line()  # any answer, but an answer
        c.send(b"GROUP demo.general\r\n")
        if not c.until(b"211 "):
            fail("%d: GROUP unanswered after POST" % seed)
    except (OSError, EOFError) as e:
        fail("%d: %r" % (seed, e))
    finally:
        c.close()


posted = []
for burst in range(12):
    base = 1000 * (burst + 1)
    threads = [threading.Thread(target=garbage_session, args=(base + k,)) for k in range(4)]
    threads += [threading.Thread(target=dropped_session, args=(base + 100 + k,)) for k in range(4)]
    threads += [threading.Thread(target=post_session, args=(base + 200 + k, posted)) for k in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(60)

# The server is still up, and every accepted post is there.
c = Conn()
c.line()
c.send(b"GROUP demo.general\r\n")
if not c.line().startswith(b"211 "):
    fail("GROUP at the end")
for mid in posted:
    c.send(("STAT <%s>\r\n" % mid).encode())
    r = c.line()
    if not r.startswith(b"223 "):
        fail("lost post %s: %r" % (mid, r))
c.send(b"QUIT\r\n")
c.close()

if not posted:
    fail("no post was accepted")
for f in failures:
    print("FAIL:", f)
print("%d posts kept, %d failures" % (len(posted), len(failures)))
sys.exit(1 if failures else 0)

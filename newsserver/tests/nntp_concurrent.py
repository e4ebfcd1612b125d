#!/usr/bin/env python3
"""Several clients post to one group at the same time while another reads it.

Usage: nntp_concurrent.py PORT BOARD_DIR
"""
import socket
import sys
import threading

PORT = int(sys.argv[1])
POSTERS, POSTS = 4, 10
errors = []


def session():
    s = socket.create_connection(("127.0.0.1", PORT), timeout=30)
    return s, s.makefile("rwb")


def line(f):
    return f.readline().decode("latin-1").rstrip("\r\n")


def poster(n):
    s, f = session()
    line(f)
    for i in range(POSTS):
        f.write(b"POST\r\n")
        f.flush()
        if not line(f).startswith("340"):
            errors.append("no 340")
            return
        body = ("From: Poster %d <p%d@example.com>\r\nNewsgroups: demo.general\r\nSubject: post %d-%d\r\n"
                "Message-ID: <c-%d-%d@example.com>\r\n\r\n" % (n, n, n, i, n, i))
        body += "".join("line %d of post %d-%d\r\n" % (k, n, i) for k in range(20)) + ".\r\n"
        f.write(body.encode())
        f.flush()
        r = line(f)
        if r != "240 Article posted OK":
            errors.append("post %d-%d: %s" % (n, i, r))
    f.write(b"QUIT\r\n")
    f.flush()
    line(f)
    s.close()


def reader():
    s, f = session()
    line(f)
    for _ in range(20):
        f.write(b"GROUP demo.general\r\n")
        f.flush()
        g = line(f)
        if not g.startswith("211 "):
            errors.append("group: " + g)
            return
        f.write(b"XOVER 1-\r\n")
        f.flush()
        if not line(f).startswith("224"):
            errors.append("no 224")
            return
        while line(f) != ".":
            pass
    s.close()


threads = [threading.Thread(target=poster, args=(n,)) for n in range(POSTERS)] + [threading.Thread(target=reader)]
for t in threads:
    t.start()
for t in threads:
    t.join()
s, f = session()
line(f)
f.write(b"GROUP demo.general\r\nXOVER 1-\r\n")
f.flush()
g = line(f)
if g != "211 %d 1 %d demo.general" % (3 + POSTERS * POSTS, 3 + POSTERS * POSTS):
    errors.append("final group: " + g)
line(f)
ids = set()
while True:
    l = line(f)
    if l == ".":
        break
    ids.add(l.split("\t")[4])
if len(ids) != 3 + POSTERS * POSTS:
    errors.append("%d distinct articles" % len(ids))
if errors:
    print("\n".join(errors))
    sys.exit(1)
print("concurrent posts passed")

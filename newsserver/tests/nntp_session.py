#!/usr/bin/env python3
"""A whole newsreader session through Python's nntplib: list, select, overview,
read by number and by Message-ID, walk with NEXT/LAST, log in, post and read
the post back.

Usage: nntp_session.py PORT
"""
import base64
import io
import sys
import warnings

warnings.filterwarnings("ignore", category=DeprecationWarning)
import nntplib  # noqa: E402

PORT = int(sys.argv[1])
fails = []


def check(name, got, want):
    if got != want:
        fails.append("%s: got %r want %r" % (name, got, want))


s = nntplib.NNTP("127.0.0.1", PORT, readermode=True, timeout=20)
check("welcome", s.getwelcome(), "200 Orvane news server running at Orvane Demo BBS ready - posting allowed")
resp, groups = s.list()
check("list", [(g.group, g.last, g.first, g.flag) for g in groups][:2],
      [("demo.general", "3", "1", "y"), ("demo.hudson", "2", "1", "y")])
resp, count, first, last, name = s.group("demo.general")
check("group", (count, first, last, name), (3, 1, 3, "demo.general"))
resp, overviews = s.over((first, last))
check("over numbers", [n for n, _ in overviews], [1, 2, 3])
check("over subject", overviews[1][1]["subject"], "Second post")
check("over from", overviews[1][1]["from"], "John Doe")
check("over references", overviews[1][1]["references"], "")
resp, info = s.article(1)
check("article number", info.number, 1)
check("article body", info.lines[-3:], [b"Gr\xfc\xdfe aus K\xf6ln \xabcaf\xe9\xbb", b"---",
                                        b" * Origin: Orvane Demo BBS (2:280/100)"])
mid = info.message_id
resp, info = s.head(2)
check("head subject", [l for l in info.lines if l.startswith(b"Subject:")], [b"Subject: Second post"])
resp, info = s.body(3)
check("body dot", info.lines[3], b".a line starting with a dot")
resp, num, sid = s.stat(mid)
check("stat by id", (num, sid), (1, mid))
s.stat(1)
check("next", s.next()[1], 2)
check("next again", s.next()[1], 3)
check("last", s.last()[1], 2)
try:
    s.post(io.BytesIO(b"From: X <x@y.z>\r\nNewsgroups: demo.members\r\nSubject: no login\r\n\r\nbody\r\n"))
    fails.append("post without login was accepted")
except nntplib.NNTPTemporaryError as e:
    check("post refused", str(e), "480 Authentication required")
s.login("John Doe", "secret")
article = ("From: John Doe <jd@example.com>\r\nNewsgroups: demo.general,demo.hudson\r\n"
           "Subject: Posted through nntplib\r\nMessage-ID: <nntplib-1@example.com>\r\n"
           "Organization: Python\r\n\r\nHello from \xfcnicode-free LATIN-1.\r\n.starts with a dot\r\n").encode("latin-1")
check("post", s.post(io.BytesIO(article)), "240 Article posted OK")
resp, count, first, last, name = s.group("demo.general")
check("count after post", (count, last), (4, 4))
resp, info = s.article("<nntplib-1@example.com>")
check("read back number", info.number, 4)
lines = info.lines
check("read back subject", b"Subject: Posted through nntplib" in lines, True)
check("read back from", b"From: John Doe <jd@example.com>" in lines, True)
check("read back organization", b"Organization: Python" in lines, True)
body = lines[lines.index(b"") + 1:]
check("read back body", body[:2], [b"Hello from \xfcnicode-free LATIN-1.", b".starts with a dot"])
resp, count, first, last, name = s.group("demo.hudson")
resp, info = s.article(last)
check("read back in *.bbs", info.lines[lines.index(b"") + 1:][:1] == [b"Hello from \xfcnicode-free LATIN-1."] or
      b"Hello from \xfcnicode-free LATIN-1." in info.lines, True)

# --- what today's readers send and expect -------------------------------------
resp, desc = s.descriptions("*")
check("group description", desc.get("demo.general"), "General chat")
check("descriptions of offered groups only", "demo.hidden" in desc, False)
subject = ("=?UTF-8?B?" + base64.b64encode("Grüße ─┼─".encode("utf-8")).decode() + "?= und "
           "=?ISO-8859-15?Q?caf=E9_=A4?=")
article = ("From: John Doe <jd@example.com>\r\nNewsgroups: demo.general\r\nSubject: " + subject + "\r\n"
           "Message-ID: <nntplib-utf8@example.com>\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
           "Grüße aus Köln «café» ─┼─\r\n").encode("utf-8")
check("utf-8 post", s.post(io.BytesIO(article)), "240 Article posted OK")
s.group("demo.general")
resp, info = s.article("<nntplib-utf8@example.com>")
lines = info.lines
head = lines[:lines.index(b"")]
check("one From line", [l for l in head if l.lower().startswith(b"from:")], [b"From: John Doe <jd@example.com>"])
check("served MIME headers", [l for l in head if l.lower().startswith((b"mime-", b"content-"))],
      [b"MIME-Version: 1.0", b"Content-Type: text/plain; charset=ISO-8859-1", b"Content-Transfer-Encoding: 8bit"])
check("decoded subject served", [l for l in head if l.startswith(b"Subject:")],
      [b"Subject: Gr\xfc\xdfe -+- und caf\xe9 ?"])
check("utf-8 body served", lines[lines.index(b"") + 1], b"Gr\xfc\xdfe aus K\xf6ln \xabcaf\xe9\xbb -+-")
s.quit()

# A logged-in reader without the rights gets a permission refusal; a reader
# who has not logged in is asked to.
for who, want in ((("Jane Roe", "letmein"), "502 Permission denied"), (None, "480 Authentication required")):
    r = nntplib.NNTP("127.0.0.1", PORT, readermode=True, timeout=20)
    if who:
        r.login(*who)
    r.group("demo.private")
    try:
        r.stat(1)
        fails.append("%s read demo.private" % (who or "anonymous",))
    except nntplib.NNTPError as e:
        check("refusal for %s" % (who or "anonymous",), str(e), want)
    r.quit()

if fails:
    print("\n".join(fails))
    sys.exit(1)
print("nntplib session passed")

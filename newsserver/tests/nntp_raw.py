#!/usr/bin/env python3
"""Exact reply lines of the news server, command by command, over raw sockets.

Usage: nntp_raw.py PORT BOARD_DIR
The board is the demo board; BOARD_DIR holds the server's own files.
"""
import os
import socket
import sys
import time

PORT = int(sys.argv[1])
BOARD = sys.argv[2]
SYSTEM = "Orvane Demo BBS"
GREETING = "200 Orvane news server running at %s ready - posting allowed" % SYSTEM
failures = []


class Client:
    def __init__(self):
        self.sock = socket.create_connection(("127.0.0.1", PORT), timeout=10)
        self.buf = b""

    def line(self, timeout=10):
        self.sock.settimeout(timeout)
        while b"\n" not in self.buf:
            data = self.sock.recv(65536)
            if not data:
                raise EOFError("connection closed")
            self.buf += data
        raw, self.buf = self.buf.split(b"\n", 1)
        return raw.rstrip(b"\r").decode("latin-1")

    def send(self, text):
        self.sock.sendall(text.encode("latin-1"))

    def cmd(self, text, multi=None):
        """Sends a command; returns the status line and, for multi-line
        replies, the lines up to and including '.'."""
        self.send(text + "\r\n")
        return self.reply(multi)

    def reply(self, multi=None):
        first = self.line()
        out = [first]
        code = first[:3]
        if multi or (multi is None and code in ("100", "215", "220", "221", "222", "224", "231")):
            while True:
                l = self.line()
                out.append(l)
                if l == ".":
                    break
        return out

    def closed(self, timeout=5):
        self.sock.settimeout(timeout)
        try:
            return self.sock.recv(1) == b""
        except (ConnectionResetError, BrokenPipeError):
            return True

    def close(self):
        self.sock.close()


def check(name, got, want):
    if got != want:
        failures.append("%s:\n   got  %r\n   want %r" % (name, got, want))


def login(c, user, password):
    check("login user " + user, c.cmd("AUTHINFO USER " + user), ["381 More authentication information required"])
    return c.cmd("AUTHINFO PASS " + password)


# --- session basics -------------------------------------------------------
c = Client()
check("greeting", c.line(), GREETING)
check("help", c.cmd("HELP"), ["100 Help text follows", "ARTICLE [MessageID | Number]",
                              "BODY    [MessageID | Number]", "HEAD    [MessageID | Number]",
                              "STAT    [MessageID | Number]", "GROUP   newsgroup", "HELP", "LAST",
                              "LIST", "NEXT", "XOVER", "."])
check("mode reader", c.cmd("MODE READER"), [GREETING])
check("mode anything", c.cmd("mode stream"), [GREETING])
check("slave", c.cmd("SLAVE"), ["202 Slave status noted"])
c.send("XCRASH\r\n")
check("after xcrash", c.cmd("SLAVE"), ["202 Slave status noted"])
check("unknown", c.cmd("FOO bar"), ["500 Command not recognized"])
check("ihave", c.cmd("IHAVE <x@y>"), ["500 Command not recognized"])
check("newnews", c.cmd("NEWNEWS * 240101 000000"), ["500 Command not recognized"])
check("capabilities", c.cmd("CAPABILITIES"), ["500 Command not recognized"])
c.send("\r\n\r\n")
check("blank lines ignored", c.cmd("SLAVE"), ["202 Slave status noted"])
check("masked pass", c.cmd("AUTHINF PASS hunter2"), ["500 Command not recognized"])

# --- lists ----------------------------------------------------------------
check("list", c.cmd("LIST"), ["215 List of newsgroups follow", "demo.general 3 1 y", "demo.hudson 2 1 y",
                              "demo.members 1 1 y", "demo.private 1 1 y", "demo.announce 1 1 n",
                              "demo.hudson.echo 3 3 y", "."])
check("list active", c.cmd("LIST ACTIVE")[1], "demo.general 3 1 y")
check("overview.fmt", c.cmd("list overview.fmt"), ["215 List of newsgroups follow", "Subject:", "From:", "Date:",
                                                   "Message-ID:", "References:", "Bytes:", "Lines:", "."])
check("newgroups", c.cmd("NEWGROUPS 240101 000000 GMT"), ["231 List of new newsgroups follows", "."])

# --- no group selected ----------------------------------------------------
for cmd in ("ARTICLE", "HEAD 1", "BODY 1", "STAT 1", "XOVER 1-", "NEXT", "LAST"):
    check("no group " + cmd, c.cmd(cmd, multi=False), ["412 No newsgroup has been selected"])

# --- GROUP and articles -----------------------------------------------------
check("group case", c.cmd("GROUP DEMO.General"), ["211 3 1 3 DEMO.General"])
check("group unknown", c.cmd("GROUP no.such.group"), ["411 No such newsgroup"])
art = c.cmd("ARTICLE")
check("article first line", art[0][:6], "220 1 ")
check("article first id", art[0].endswith("> article retrieved - head and body follows"), True)
id1 = art[0].split(" ")[2]
check("article headers", art[1:7], [
    "X-News-Server: Orvane news server running at %s" % SYSTEM,
    "Date: Fri, 01 Mar 2024 10:00:00 GMT",
    "Message-ID: " + id1,
    'From: "Sysop Person" <Sysop.Person@p0.f100.n280.z2.fidonet.org>',
    "Newsgroups: demo.general",
    "Subject: Welcome to the demo board"])
# The text holds 8-bit bytes: the headers name the character set served.
check("article body", art[7:], ["MIME-Version: 1.0", "Content-Type: text/plain; charset=ISO-8859-1",
                                "Content-Transfer-Encoding: 8bit", "", "Hello and welcome!", "",
                                 "This board speaks NNTP: point your newsreader here.",
                                 "Gr\xfc\xdfe aus K\xf6ln \xabcaf\xe9\xbb", "---",
                                 " * Origin: Orvane Demo BBS (2:280/100)", "."])
built = "<0302240930SeconAlpBetGamD@quellan.invalid>"
check("head built id", c.cmd("HEAD 2"), [
    "221 2 %s article retrieved - head follows" % built,
    "X-News-Server: Orvane news server running at %s" % SYSTEM,
    "Date: Sat, 02 Mar 2024 09:30:00 GMT",
    "Message-ID: " + built,
    'From: "John Doe" <John.Doe@p0.f100.n280.z2.fidonet.org>',
    "Newsgroups: demo.general",
    "Subject: Second post", "", "."])
check("body dot-stuffed", c.cmd("BODY 3"), [
    "222 3 %s article retrieved - body follows" % c.cmd("STAT 3")[0].split(" ")[2],
    "+---+", "| Hi |", "+---+", "..a line starting with a dot", "---",
    " * Origin: Orvane Demo BBS (2:280/100)", "."])
check("stat only one line", c.cmd("STAT 2"), ["223 2 %s article retrieved - request text seperately" % built])
check("by id keeps current", c.cmd("STAT " + id1)[0][:6], "223 1 ")
check("current still 2", c.cmd("STAT")[0][:6], "223 2 ")
check("article by built id", c.cmd("ARTICLE " + built)[0], "220 2 %s article retrieved - head and body follows" % built)
for bad in ("ARTICLE 99", "ARTICLE <nope@nowhere>", "HEAD abc", "BODY 0", "STAT -5"):
    check(bad, c.cmd(bad, multi=False), ["430 No such article found"])
check("next", c.cmd("NEXT"), ["223 3 %s article retrieved - request text seperately" % c.cmd("STAT 3")[0].split(" ")[2]])
check("next at end", c.cmd("NEXT"), ["422 No previous or next article in this group"])
c.cmd("STAT 1")
check("last at first", c.cmd("LAST"), ["422 No previous or next article in this group"])
check("group unknown keeps group", c.cmd("GROUP nope")[0] + "|" + c.cmd("STAT 2")[0][:6], "411 No such newsgroup|223 2 ")

# --- XOVER ----------------------------------------------------------------
x = c.cmd("XOVER 1-")
check("xover count", len(x), 5)
check("xover line 2", x[2], "2\tSecond post\tJohn Doe\tSat, 02 Mar 2024 09:30:00 GMT\t%s\t\t0\t0\t0" % built)
check("xover fields", [len(l.split("\t")) for l in x[1:4]], [9, 9, 9])
check("xover id = article id", x[1].split("\t")[4], id1)
check("xover empty range", c.cmd("XOVER 5-3"), ["224 Overview information follows", "."])
check("xover current only", [l[:2] for l in c.cmd("XOVER")], ["22", "2\t", "."])
check("xover n", [l[:2] for l in c.cmd("XOVER 3")], ["22", "3\t", "."])
check("xover n-m", [l[:2] for l in c.cmd("XOVER 2-9")], ["22", "2\t", "3\t", "."])

# --- the *.bbs base -------------------------------------------------------
# GROUP's last number is the highest of the whole *.bbs base.
check("hudson group", c.cmd("GROUP demo.hudson"), ["211 2 1 3 demo.hudson"])
check("hudson article", c.cmd("ARTICLE 2")[-3:], ["", "Nice to see it works.", "."])
check("hudson echo group", c.cmd("GROUP demo.hudson.echo"), ["211 1 3 3 demo.hudson.echo"])
check("hudson echo article", c.cmd("ARTICLE")[-4:], ["Board 7 of the shared base.", "---",
                                                     " * Origin: Orvane Demo BBS (2:280/100)", "."])
check("other board's article", c.cmd("STAT 2", multi=False), ["430 No such article found"])

# --- level 3: reading needs a login with read access ------------------------
check("private group", c.cmd("GROUP demo.private"), ["211 1 1 1 demo.private"])
for cmd in ("ARTICLE 1", "HEAD", "STAT 1", "XOVER 1-", "NEXT", "LAST"):
    check("private " + cmd, c.cmd(cmd, multi=False), ["480 Authentication required"])
check("pass without user", c.cmd("AUTHINFO PASS "), ["482 Authentication rejected"])
check("wrong password", login(c, "john doe", "wrong"), ["482 Authentication rejected"])
check("still refused", c.cmd("STAT 1"), ["480 Authentication required"])
check("jane login", login(c, "Jane Roe", "LETMEIN"), ["281 Authentication accepted"])
check("jane no read access", c.cmd("STAT 1"), ["502 Permission denied"])
check("after login", c.cmd("AUTHINFO USER john doe"), ["482 Authentication rejected"])
check("quit lower case", c.cmd("quit"), ["205 Closing connection - don't forget to hug your Sysop today!"])
check("closed after quit", c.closed(), True)

c = Client()
c.line()
check("unknown subcommand", c.cmd("AUTHINFO GENERIC x"), ["500 Command not recognized"])
check("john login", login(c, "john doe", "secret"), ["281 Authentication accepted"])
c.cmd("GROUP demo.private")
check("john reads private", c.cmd("STAT 1")[0][:6], "223 1 ")

# --- POST ---------------------------------------------------------------------
POST_OK = ["240 Article posted OK"]


def post(cl, text, expect, name):
    check(name + " 340", cl.cmd("POST"), ["340 Send article to be posted. End with <CR-LF>.<CR-LF>"])
    cl.send(text)
    check(name, cl.reply(multi=False), expect)


post(c, "From: John Doe <jd@example.com>\r\nNewsgroups: demo.general\r\n\r\nno subject\r\n.\r\n",
     ["441 Posting failed"], "post without subject")
post(c, "From: John Doe <jd@example.com>\r\nNewsgroups: demo.announce\r\nSubject: x\r\n\r\nbody\r\n.\r\n",
     ["440 Posting not allowed"], "post level 0")
post(c, "From: John Doe <jd@example.com>\r\nNewsgroups: no.such.group\r\nSubject: x\r\n\r\nbody\r\n.\r\n",
     ["441 Posting failed"], "post unknown group")
# Stored in one group, refused by the other: one reply, and a pipelined
# command after the article is answered.
c.send("POST\r\n")
check("pipelined 340", c.line(), "340 Send article to be posted. End with <CR-LF>.<CR-LF>")
c.send("From: John Doe <jd@example.com>\r\nNewsgroups: demo.announce, demo.general\r\n"
       "Subject: Gr\xfc\xdf dich\tTab\r\nMessage-ID: <raw-1@example.com>\r\nOrganization: Raw test\r\n"
       "References: <a@example.com>\r\n <b@example.com>\r\n. leading dot header\r\n\r\n"
       "First line \xe4\r\n..two dots\r\n.\r\nSLAVE\r\n")
check("mixed groups one reply", c.line(), "240 Article posted OK")
check("pipelined command answered", c.line(), "202 Slave status noted")
c.cmd("GROUP demo.general")
art = c.cmd("ARTICLE <raw-1@example.com>")
check("posted status", art[0], "220 4 <raw-1@example.com> article retrieved - head and body follows")
# The kept header lines follow the built ones; the From line is sent once.
check("posted headers", art[3:13], ["Message-ID: <raw-1@example.com>", "From: John Doe <jd@example.com>",
                                    "Newsgroups: demo.general", "Subject: Gr\xfc\xdf dich\tTab",
                                    "Organization: Raw test", "References: <a@example.com> <b@example.com>",
                                    ".. leading dot header", "MIME-Version: 1.0",
                                    "Content-Type: text/plain; charset=ISO-8859-1", "Content-Transfer-Encoding: 8bit"])
check("posted body", art[13:17], ["", "First line \xe4", "..two dots", "---"])
xo = c.cmd("XOVER 4")
check("xover tab made blank", xo[1].split("\t")[1], "Gr\xfc\xdf dich Tab")
# A header line longer than a text line comes back whole, and not in the body.
longValue = " ".join("<part%03d@example.com>" % i for i in range(20))
post(c, "From: L <l@b.c>\r\nNewsgroups: demo.general\r\nSubject: long header\r\nMessage-ID: <long-1@x>\r\n"
     "References: " + longValue + "\r\n\r\nshort body\r\n.\r\n", POST_OK, "long header")
art = c.cmd("ARTICLE <long-1@x>")
check("long header line", "References: " + longValue in art, True)
check("long header not in body", art[art.index(""):], ["", "short body", "---", " * Origin: Orvane Demo BBS (2:280/100)", "."])
# A CR inside a stored subject does not break the header line.
post(c, "From: C <c@b.c>\r\nNewsgroups: demo.general\r\nSubject: cr\rinside\r.\r\nMessage-ID: <cr-1@x>\r\n\r\nb\r\n.\r\n",
     POST_OK, "cr in subject")
head = c.cmd("HEAD <cr-1@x>")
check("cr in subject head", [l for l in head if l.startswith("Subject:")], ["Subject: cr inside ."])
check("cr in subject head ends", head[-2:], ["", "."])
# A "." in the header section ends the article.
post(c, "From: A <a@b.c>\r\nNewsgroups: demo.general\r\nSubject: header only\r\n.\r\n", POST_OK, "dot in header")
check("dot in header then command", c.cmd("SLAVE"), ["202 Slave status noted"])
# ALLOW- list (level 2): John is not listed, Jane is.
post(c, "From: J <j@b.c>\r\nNewsgroups: demo.members\r\nSubject: s\r\n\r\nb\r\n.\r\n",
     ["440 Posting not allowed"], "allow list refuses")
c.close()

c = Client()
c.line()
post(c, "From: J <j@b.c>\r\nNewsgroups: demo.members\r\nSubject: s\r\n\r\nb\r\n.\r\n",
     ["480 Authentication required"], "level 2 needs login")
login(c, "jane roe", "letmein")
post(c, "From: Jane <jane@b.c>\r\nNewsgroups: Demo.Members\r\nSubject: listed\r\nMessage-ID: <jane-1@x>\r\n\r\nok\r\n.\r\n",
     POST_OK, "allow list admits")
c.close()

# --- idle and refusal are tested elsewhere; log checks ------------------------
time.sleep(0.2)
log = open(os.path.join(BOARD, "quellan.log"), encoding="latin-1").read()
for want in ("[QUELLAN] [127.0.0.1] Bad formed command (bar)",
             "[QUELLAN] [127.0.0.1] Bad formed command (PASS)",
             "[QUELLAN] [127.0.0.1] Group no.such.group requested - non existent on this server",
             '[QUELLAN] Selected group "General chat"',
             "[QUELLAN] [127.0.0.1] Reading of Sysop lounge denied - not authorized",
             "[QUELLAN] [127.0.0.1] User failed to logon (JOHN DOE)",
             "[QUELLAN] [127.0.0.1] User JANE ROE authenticated",
             "[QUELLAN] [127.0.0.1] Post to Members corner denied - not authenticated",
             "[QUELLAN] [127.0.0.1] Post to demo.members denied - user is not authenticated for this area",
             "[QUELLAN] [127.0.0.1] Post to General chat",
             "[QUELLAN] [127.0.0.1] Connection opened",
             "[QUELLAN] [127.0.0.1] Connection closed"):
    if want not in log:
        failures.append("log lacks: " + want)
for secret in ("hunter2", "secret", "letmein", "LETMEIN", "wrong"):
    if secret in log:
        failures.append("password in the log: " + secret)

if failures:
    print("\n".join(failures))
    print("%d failed" % len(failures))
    sys.exit(1)
print("all raw checks passed")

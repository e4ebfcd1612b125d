#!/usr/bin/env python3
"""Scripted NNTP client that checks the exact reply lines of the news server.

Usage: conformance.py PORT SYSTEM-NAME BOARD-DIR [SERVER-PID]

With SERVER-PID the group index is rebuilt (SIGHUP) while GROUP commands run.

Runs against the fixture board of conformance_test.cpp. Every case opens its
own connection, sends raw lines and compares every received line byte for
byte; a mismatch prints a diff of expected and received lines. Cases listed
in KNOWN_DISCREPANCIES are skipped with a note (see the discrepancy list of
the project); remove a name from the set once the server is fixed, or set
CONFORMANCE_ALL=1 to run them all. With CONFORMANCE_WITHOUT_MAPS=1 only the
cases for a board without character maps run.
"""
import difflib
import os
import re
import signal
import socket
import sys
import time

PORT = int(sys.argv[1])
SYS = sys.argv[2].encode("latin-1")
BOARD = sys.argv[3]
SERVER_PID = int(sys.argv[4]) if len(sys.argv) > 4 else 0

DOMAIN = b"conf.invalid"
GATE = b"gate.example"

KNOWN_DISCREPANCIES: set = set()

GREETING = b"200 Orvane news server running at " + SYS + b" ready - posting allowed"
R = {
    202: b"202 Slave status noted",
    205: b"205 Closing connection - don't forget to hug your Sysop today!",
    215: b"215 List of newsgroups follow",
    224: b"224 Overview information follows",
    240: b"240 Article posted OK",
    281: b"281 Authentication accepted",
    340: b"340 Send article to be posted. End with <CR-LF>.<CR-LF>",
    381: b"381 More authentication information required",
    411: b"411 No such newsgroup",
    412: b"412 No newsgroup has been selected",
    420: b"420 No current article has been selected",
    422: b"422 No previous or next article in this group",
    430: b"430 No such article found",
    440: b"440 Posting not allowed",
    441: b"441 Posting failed",
    480: b"480 Authentication required",
    482: b"482 Authentication rejected",
    500: b"500 Command not recognized",
    502: b"502 Permission denied",
}

HELP = [b"100 Help text follows", b"ARTICLE [MessageID | Number]", b"BODY    [MessageID | Number]",
        b"HEAD    [MessageID | Number]", b"STAT    [MessageID | Number]", b"GROUP   newsgroup", b"HELP",
        b"LAST", b"LIST", b"NEXT", b"XOVER", b"."]

# The MIME headers of an article whose served text holds 8-bit bytes.
def mime(charset):
    return [b"MIME-Version: 1.0", b"Content-Type: text/plain; charset=" + charset, b"Content-Transfer-Encoding: 8bit"]


# The articles of conf.general (numbers 10, 12 and 15; 11, 13, 14 deleted).
ID10 = b"1a2b3c4d@" + DOMAIN
ID12 = b"0302240930SeconAlpBetGamD@" + DOMAIN
ID15 = b"L" * 170 + b"@" + DOMAIN
SERVER_LINE = b"X-News-Server: Orvane news server running at " + SYS
HEAD10 = [SERVER_LINE,
          b"Date: Fri, 01 Mar 2024 10:00:00 GMT",
          b"Message-ID: <" + ID10 + b">",
          b'From: "John Doe" <John.Doe@p0.f100.n280.z2.' + GATE + b">",
          b"Newsgroups: conf.general",
          b"Subject: K\xf6ln meeting",
          b"Organization: Conformance Org",
          b"..Dotted: header"] + mime(b"ISO-8859-1") + [b""]
BODY10 = [b"Line one", b"..dot line", b"..", b"...two dots", b"Gr\xfc\xdfe aus K\xf6ln", b"aexyz"]
HEAD12 = [SERVER_LINE,
          b"Date: Sat, 02 Mar 2024 09:30:00 GMT",
          b"Message-ID: <" + ID12 + b">",
          b'From: "Jane" <Jane@p1.f100.n280.z2.' + GATE + b">",  # a quoted name: its first word
          b"Newsgroups: conf.general",
          b"Subject: Second post",
          b""]
BODY12 = [b"Alpha", b"Beta", b"Gamma", b"Delta"]
HEAD15 = [SERVER_LINE,
          b"Date: Sun, 03 Mar 2024 18:45:00 GMT",
          b"Message-ID: <" + ID15 + b">",
          b'From: "Bob" <bob@example.com>',
          b"Newsgroups: conf.general",
          b"Subject: Caf\x82\ttalk"] + mime(b"IBM437") + [b""]
BODY15 = [b"Caf\x82"]


def ov(num, subject, sender, date, mid):
    # References is empty; Bytes, Lines and the ninth field are "0".
    return b"\t".join([str(num).encode(), subject, sender, date, b"<" + mid + b">", b"", b"0", b"0", b"0"])


OV10 = ov(10, b"K\xf6ln meeting", b"John Doe", b"Fri, 01 Mar 2024 10:00:00 GMT", ID10)
OV12 = ov(12, b"Second post", b'Jane "JR" Roe', b"Sat, 02 Mar 2024 09:30:00 GMT", ID12)
OV15 = ov(15, b"Caf\x82 talk", b'"Bob" <bob@example.com>', b"Sun, 03 Mar 2024 18:45:00 GMT", ID15)

LIST = [R[215], b"conf.general 15 10 y", b"conf.empty 0 0 y", b"conf.readonly 1 1 n", b"conf.members 1 1 y",
        b"conf.private 1 1 y", b"conf.other 1 1 n", b"conf.broken 0 0 y",
        b"conf.hudson 3 1 y", b"conf.echo 0 0 y", b"conf.adults 1 1 y", b"."]
# LIST NEWSGROUPS: the offered groups with their area names.
NEWSGROUPS = [R[215], b"conf.general\tConf general", b"conf.empty\tConf empty", b"conf.readonly\tConf read only",
              b"conf.members\tConf members", b"conf.private\tConf private", b"conf.other\tConf other",
              b"conf.broken\tConf broken", b"conf.hudson\tConf hudson", b"conf.echo\tConf echo",
              b"conf.adults\tConf adults", b"."]




def st(code, num, mid):
    texts = {220: b"head and body follows", 221: b"head follows", 222: b"body follows",
             223: b"request text seperately"}
    return b"%d %d <%s> article retrieved - %s" % (code, num, mid, texts[code])


class Mismatch(Exception):
    pass


class Client:
    def __init__(self, greet=True):
        self.sock = socket.create_connection(("127.0.0.1", PORT), timeout=10)
        self.buf = b""
        self.log = []
        if greet:
            self.expect([GREETING], "greeting")

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass

    def send(self, *lines):
        data = b"".join((l if isinstance(l, bytes) else l.encode("latin-1")) + b"\r\n" for l in lines)
        for l in lines:
            self.log.append(b">> " + (l if isinstance(l, bytes) else l.encode("latin-1")))
        self.sock.sendall(data)

    def line(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while b"\r\n" not in self.buf:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            self.sock.settimeout(left)
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                return None
            if not chunk:
                return None
            self.buf += chunk
        l, self.buf = self.buf.split(b"\r\n", 1)
        return l

    def expect(self, want, what=""):
        got = []
        for _ in want:
            l = self.line()
            if l is None:
                got.append(b"<nothing: connection closed or 10 s without a line>")
                break
            got.append(l)
        if len(got) == len(want):
            got = [w if w is None else g for g, w in zip(got, want)]
        if got != want:
            diff = difflib.unified_diff(["<any line>" if x is None else repr(x) for x in want], [repr(x) for x in got], "expected", "received",
                                        lineterm="", n=2)
            raise Mismatch("%s\nsent so far:\n  %s\n%s" % (what, "\n  ".join(repr(x) for x in self.log[-8:]),
                                                          "\n".join(diff)))

    def cmd(self, line, want):
        self.send(line)
        self.expect(want, line if isinstance(line, str) else line.decode("latin-1"))

    def quiet(self, secs=0.5):
        """Nothing arrives within secs."""
        l = self.line(secs)
        if l is not None:
            raise Mismatch("unexpected line %r after %r" % (l, self.log[-1:]))

    def closed(self):
        self.sock.settimeout(5)
        try:
            data = self.buf or self.sock.recv(1)
        except OSError:
            return
        if data:
            raise Mismatch("connection still open after QUIT; got %r" % data)


CASES = []


def case(fn):
    CASES.append(fn)
    return fn


def login(c, user, pw):
    c.cmd("AUTHINFO USER " + user, [R[381]])
    c.cmd("AUTHINFO PASS " + pw, [R[281]])


# ---------------------------------------------------------------- session


@case
def greeting_help_mode_slave():
    c = Client()
    c.cmd("HELP", HELP)
    c.cmd("help", HELP)
    c.cmd("MODE READER", [GREETING])
    c.cmd("mode stream", [GREETING])
    c.cmd("MODE", [GREETING])
    c.cmd("SLAVE", [R[202]])
    c.cmd("slave;now", [R[202]])
    c.close()


@case
def unknown_and_refused_commands():
    c = Client()
    c.cmd("FOO bar", [R[500]])
    c.cmd("IHAVE <a@b>", [R[500]])
    c.cmd("NEWNEWS * 240101 000000", [R[500]])
    c.cmd("XHDR subject", [R[500]])
    c.cmd("FOO PASS hunter2", [R[500]])
    c.cmd("ARTICLES", [R[500]])  # whole words only
    c.cmd(b"FOO ctl\x07\x1b[2J", [R[500]])  # control characters never reach the log
    c.send("XCRASH")
    c.quiet()
    c.cmd("SLAVE", [R[202]])
    c.send("")  # an empty line gets no answer
    c.send("   ")  # a line of blanks is not empty: no known command word
    c.cmd("SLAVE", [R[500], R[202]])
    c.close()


@case
def hostile_lines_do_not_stop_the_server():
    c = Client()
    c.send(b"X" * 70000)
    c.send(b"ARTICLE " + b"9" * 30)
    c.close()
    c = Client()  # a fresh connection is greeted as ever
    c.cmd("SLAVE", [R[202]])
    c.cmd("GROUP conf.general", [b"211 3 10 15 conf.general"])
    c.cmd("STAT " + "9" * 30, [R[430]])
    c.close()


@case
def pipelined_commands_and_bare_line_feeds():
    c = Client()
    c.sock.sendall(b"GROUP conf.general\r\nSTAT\r\nNEXT\r\nSLAVE\nLAST\n")
    c.log.append(b">> (five commands in one write, the last two ended by LF alone)")
    c.expect([b"211 3 10 15 conf.general", st(223, 10, ID10), st(223, 12, ID12), R[202], st(223, 10, ID10)],
             "pipelined commands")
    c.close()


@case
def quit_closes():
    c = Client()
    c.cmd("quit", [R[205]])
    c.closed()
    c.close()


# ---------------------------------------------------------------- LIST, GROUP


@case
def list_variants():
    c = Client()
    c.cmd("LIST", LIST)
    c.cmd("LIST ACTIVE", LIST)
    c.cmd("list newsgroups *", NEWSGROUPS)
    c.cmd("LIST NEWSGROUPS", NEWSGROUPS)
    c.cmd("LIST SUBSCRIPTIONS", LIST)
    fmt = [R[215], b"Subject:", b"From:", b"Date:", b"Message-ID:", b"References:", b"Bytes:", b"Lines:", b"."]
    c.cmd("LIST OVERVIEW.FMT", fmt)
    c.cmd("list overview.fmt", fmt)
    c.cmd("NEWGROUPS 240101 000000 GMT", [b"231 List of new newsgroups follows", b"."])
    c.cmd("NEWGROUPS", [b"231 List of new newsgroups follows", b"."])
    c.close()


@case
def group_known_unknown_none():
    c = Client()
    c.cmd("GROUP conf.general", [b"211 3 10 15 conf.general"])
    c.cmd("GROUP CONF.General", [b"211 3 10 15 CONF.General"])
    c.cmd("GROUP no.such.group", [R[411]])
    c.cmd("STAT", [st(223, 10, ID10)])  # the group stays selected after 411
    c.cmd("GROUP", [R[411]])
    c.cmd("GROUP conf.hidden", [R[411]])
    c.cmd("GROUP conf.empty", [b"211 0 0 0 conf.empty"])
    c.cmd("GROUP conf.private", [b"211 1 1 1 conf.private"])
    c.cmd("GROUP conf.readonly", [b"211 1 1 1 conf.readonly"])
    c.cmd("GROUP\tconf.general", [b"211 3 10 15 conf.general"])
    c.cmd("group   conf.general  ", [b"211 3 10 15 conf.general"])
    c.close()


@case
def area_without_a_name():
    # Not listed; GROUP selects it, but an empty area name means no group is selected.
    c = Client()
    c.cmd("GROUP conf.noname", [b"211 1 1 1 conf.noname"])
    c.cmd("ARTICLE 1", [R[412]])
    c.cmd("XOVER", [R[412]])
    c.cmd("SLAVE", [R[202]])
    c.close()


@case
def post_to_area_without_a_name():
    c = Client()
    post(c, [b"From: a@b", b"Newsgroups: conf.noname", b"Subject: x", b"", b"body", b"."], [R[441]])
    c.close()


@case
def group_base_cannot_be_opened():
    c = Client()
    c.cmd("GROUP conf.broken", [b"503 Program fault - command not peformed"])
    c.closed()  # the session ends
    c.close()


# ---------------------------------------------------------------- articles


@case
def no_group_selected():
    c = Client()
    for line in ("ARTICLE", "ARTICLE 10", "ARTICLE <" + ID10.decode() + ">", "HEAD", "BODY 10", "STAT",
                 "STAT <x@y>", "LAST", "NEXT", "XOVER", "XOVER 1-20"):
        c.cmd(line, [R[412]])
    c.close()


@case
def empty_group():
    c = Client()
    c.cmd("GROUP conf.empty", [b"211 0 0 0 conf.empty"])
    c.cmd("ARTICLE", [R[430]])
    c.cmd("STAT 1", [R[430]])
    c.cmd("NEXT", [R[420]])
    c.cmd("LAST", [R[420]])
    c.cmd("XOVER", [R[224], b"."])
    c.cmd("XOVER 1-", [R[224], b"."])
    c.close()


@case
def article_head_body_stat_by_number():
    c = Client()
    c.cmd("GROUP conf.general", [b"211 3 10 15 conf.general"])
    c.cmd("ARTICLE", [st(220, 10, ID10)] + HEAD10 + BODY10 + [b"."])
    c.cmd("HEAD 10", [st(221, 10, ID10)] + HEAD10 + [b"."])
    c.cmd("BODY 10", [st(222, 10, ID10)] + BODY10 + [b"."])
    c.cmd("STAT 10", [st(223, 10, ID10)])
    c.cmd("article 12", [st(220, 12, ID12)] + HEAD12 + BODY12 + [b"."])
    c.cmd("ARTICLE 15", [st(220, 15, ID15)] + HEAD15 + BODY15 + [b"."])
    c.cmd("STAT", [st(223, 15, ID15)])  # the current article follows requests by number
    c.cmd("STAT 99", [R[430]])
    c.cmd("STAT 0", [R[430]])
    c.cmd("STAT abc", [R[430]])
    c.close()


@case
def article_by_message_id():
    c = Client()
    c.cmd("GROUP conf.general", [b"211 3 10 15 conf.general"])
    c.cmd(b"ARTICLE <" + ID12 + b">", [st(220, 12, ID12)] + HEAD12 + BODY12 + [b"."])
    c.cmd(b"HEAD <" + ID15 + b">", [st(221, 15, ID15)] + HEAD15 + [b"."])
    c.cmd(b"BODY <" + ID10 + b">", [st(222, 10, ID10)] + BODY10 + [b"."])
    c.cmd(b"STAT <" + ID12 + b">", [st(223, 12, ID12)])
    c.cmd(b"STAT <" + ID12.upper() + b">", [R[430]])  # identifiers match exactly
    for verb in ("ARTICLE", "HEAD", "BODY", "STAT"):
        c.cmd(verb + " <nope@nowhere>", [R[430]])
    # Requests by Message-ID leave the current article alone.
    c.cmd("STAT", [st(223, 10, ID10)])
    c.cmd("NEXT", [st(223, 12, ID12)])
    c.close()


@case
def open_levels_and_translation():
    c = Client()
    # Levels 0 and 2 read without a login; a Message-ID is looked up in the current group only.
    c.cmd("GROUP conf.readonly", [b"211 1 1 1 conf.readonly"])
    rid = b"readonly@" + DOMAIN
    c.cmd("ARTICLE", [st(220, 1, rid), SERVER_LINE, b"Date: Fri, 08 Mar 2024 07:00:00 GMT", b"Message-ID: <" + rid + b">",
                      b'From: "Sysop Person" <Sysop.Person@p0.f100.n280.z2.' + GATE + b">",
                      b"Newsgroups: conf.readonly", b"Subject: Read only", b"", b"Text.", b"."])
    c.cmd(b"STAT <" + ID10 + b">", [R[430]])
    c.cmd("GROUP conf.members", [b"211 1 1 1 conf.members"])
    c.cmd("STAT 1", [st(223, 1, b"members@" + DOMAIN)])
    # Its MSGID comes after the origin subfield and names the origin: 2:280/999.
    mid = b"members@" + DOMAIN
    c.cmd("HEAD 1", [st(221, 1, mid), SERVER_LINE, b"Date: Fri, 08 Mar 2024 07:00:00 GMT", b"Message-ID: <" + mid + b">",
                     b'From: "Sysop Person" <Sysop.Person@p0.f999.n280.z2.' + GATE + b">",
                     b"Newsgroups: conf.members", b"Subject: Members only", b"", b"."])
    # Without a CHRS line the text is IBMPC: sender and subject are translated.
    c.cmd("GROUP conf.other", [b"211 1 1 1 conf.other"])
    oid = b"other@" + DOMAIN
    c.cmd("HEAD", [st(221, 1, oid), SERVER_LINE, b"Date: Fri, 08 Mar 2024 07:00:00 GMT", b"Message-ID: <" + oid + b">",
                   b'From: "J\xf6rg Sch\xfctz" <J\xf6rg.Sch\xfctz@p0.f100.n280.z2.' + GATE + b">",
                   b"Newsgroups: conf.other", b"Subject: \xf6ther level"] + mime(b"ISO-8859-1") + [b"", b"."])
    c.cmd("XOVER", [R[224], ov(1, b"\xf6ther level", b"J\xf6rg Sch\xfctz", b"Fri, 08 Mar 2024 07:00:00 GMT", oid),
                    b"."])
    c.close()


HID1 = b"hud00001@" + DOMAIN
HID3 = b"0305240815ReHNica@" + DOMAIN  # built: "Nic" + "..a", letters and digits kept


@case
def bbs_base_group():
    # Board 10 holds 1 and 3; GROUP reports the highest number of the whole base (4).
    c = Client()
    c.cmd("GROUP conf.hudson", [b"211 2 1 4 conf.hudson"])
    c.cmd("ARTICLE", [st(220, 1, HID1), SERVER_LINE, b"Date: Mon, 04 Mar 2024 12:00:00 GMT",
                      b"Message-ID: <" + HID1 + b">",
                      b'From: "Sysop Person" <Sysop.Person@p0.f100.n280.z2.' + GATE + b">",
                      b"Newsgroups: conf.hudson", b"Subject: Hudson greeting", b"", b"Stored in the *.bbs base.", b"."])
    c.cmd("NEXT", [st(223, 3, HID3)])
    c.cmd("NEXT", [R[422]])
    c.cmd("BODY", [st(222, 3, HID3), b"Nice to see it works.", b"...and a dot.", b"."])
    c.cmd(b"STAT <" + HID3 + b">", [st(223, 3, HID3)])
    c.cmd("XOVER 1-", [R[224], ov(1, b"Hudson greeting", b"Sysop Person", b"Mon, 04 Mar 2024 12:00:00 GMT", HID1),
                       ov(3, b"Re: Hudson greeting", b"Jane Roe", b"Tue, 05 Mar 2024 08:15:00 GMT", HID3), b"."])
    c.cmd("LAST", [st(223, 1, HID1)])
    c.close()


@case
def last_next_at_the_ends():
    c = Client()
    c.cmd("GROUP conf.general", [b"211 3 10 15 conf.general"])
    c.cmd("LAST", [R[422]])
    c.cmd("NEXT", [st(223, 12, ID12)])
    c.cmd("NEXT", [st(223, 15, ID15)])
    c.cmd("NEXT", [R[422]])
    c.cmd("STAT", [st(223, 15, ID15)])
    c.cmd("LAST", [st(223, 12, ID12)])
    c.cmd("last", [st(223, 10, ID10)])
    c.cmd("LAST", [R[422]])
    c.cmd("STAT", [st(223, 10, ID10)])
    c.close()


# ---------------------------------------------------------------- XOVER


@case
def xover_ranges():
    c = Client()
    c.cmd("GROUP conf.general", [b"211 3 10 15 conf.general"])
    c.cmd("XOVER", [R[224], OV10, b"."])
    c.cmd("XOVER 12", [R[224], OV12, b"."])
    c.cmd("XOVER 11", [R[224], b"."])
    c.cmd("XOVER 9-14", [R[224], OV10, OV12, b"."])
    c.cmd("XOVER 12-", [R[224], OV12, OV15, b"."])
    c.cmd("XOVER 1-100", [R[224], OV10, OV12, OV15, b"."])
    c.cmd("XOVER 15-12", [R[224], b"."])
    c.cmd("XOVER 16-", [R[224], b"."])
    c.cmd("XOVER abc", [R[224], b"."])  # no number: 0
    c.cmd("XOVER 12-abc", [R[224], b"."])
    c.close()


# ---------------------------------------------------------------- AUTHINFO and levels


@case
def authinfo_system_name_and_empty_password():
    c = Client()
    c.cmd(b"AUTHINFO USER " + SYS, [R[381]])  # the system name may not log in (flag bit 0 clear)
    c.cmd("AUTHINFO PASS sysword", [R[482]])
    c.cmd("AUTHINFO USER Empty Pass", [R[381]])
    c.cmd("AUTHINFO PASS x", [R[482]])
    c.cmd("AUTHINFO PASS", [R[281]])
    c.close()
    c = Client()
    c.cmd("AUTHINFO USER", [R[381]])  # an empty name never logs in
    c.cmd("AUTHINFO PASS", [R[482]])
    c.close()


@case
def authinfo_user_pass():
    c = Client()
    c.cmd("AUTHINFO PASS secret", [R[482]])  # no user name given yet
    c.cmd("AUTHINFO USER john doe", [R[381]])
    c.cmd("AUTHINFO PASS wrongpw", [R[482]])
    c.cmd("AUTHINFO PASS SeCrEt", [R[281]])  # the password key ignores letter case
    c.close()
    c = Client()
    c.cmd("AUTHINFO USER Nobody Here", [R[381]])
    c.cmd("AUTHINFO PASS secret", [R[482]])
    c.close()


@case
def level3_needs_login():
    c = Client()
    c.cmd("GROUP conf.private", [b"211 1 1 1 conf.private"])
    for line in ("ARTICLE", "ARTICLE 1", "HEAD 1", "BODY 1", "STAT 1", "STAT <private@" + DOMAIN.decode() + ">",
                 "XOVER", "XOVER 1-", "NEXT", "LAST"):
        c.cmd(line, [R[480]])
    c.close()


@case
def level3_needs_read_access():
    c = Client()
    login(c, "Jane Roe", "letmein")  # security 10, the area needs 100
    c.cmd("GROUP conf.private", [b"211 1 1 1 conf.private"])
    # Logged in but without the rights: a permission refusal, not a login request.
    for line in ("ARTICLE 1", "HEAD 1", "BODY", "STAT 1", "XOVER 1", "NEXT", "LAST"):
        c.cmd(line, [R[502]])
    c.close()
    c = Client()
    login(c, "John Doe", "secret")
    c.cmd("GROUP conf.private", [b"211 1 1 1 conf.private"])
    pid = b"private@" + DOMAIN
    c.cmd("STAT", [st(223, 1, pid)])
    c.cmd("XOVER 1", [R[224], ov(1, b"Private matters", b"Sysop Person", b"Fri, 08 Mar 2024 07:00:00 GMT", pid),
                      b"."])
    c.cmd("NEXT", [R[422]])
    c.close()


@case
def minimum_age_area_stays_closed():
    # The news server judges access with age 0: an area with a minimum age is
    # refused even to a login whose birth date is old enough.
    aid = b"adults@" + DOMAIN
    c = Client()
    c.cmd("GROUP conf.adults", [b"211 1 1 1 conf.adults"])
    c.cmd("STAT 1", [R[480]])
    login(c, "John Doe", "secret")  # born 01-01-60, security 100
    c.cmd("STAT 1", [R[502]])
    c.cmd("XOVER 1", [R[502]])
    post(c, [b"From: jd@example.com", b"Newsgroups: conf.adults", b"Subject: x", b"", b"body", b"."], [R[440]])
    c.close()


@case
def logins_belong_to_their_session():
    jane = Client()
    login(jane, "Jane Roe", "letmein")
    john = Client()
    login(john, "John Doe", "secret")
    jane.cmd("GROUP conf.private", [b"211 1 1 1 conf.private"])
    john.cmd("GROUP conf.private", [b"211 1 1 1 conf.private"])
    jane.cmd("STAT 1", [R[502]])
    john.cmd("STAT 1", [st(223, 1, b"private@" + DOMAIN)])
    jane.cmd("STAT 1", [R[502]])
    jane.close()
    john.close()


@case
def index_rebuild_never_misses_a_group():
    if not SERVER_PID:
        return
    c = Client()
    for i in range(300):
        if i % 3 == 0:
            os.kill(SERVER_PID, signal.SIGHUP)
        c.cmd("GROUP conf.general", [b"211 3 10 15 conf.general"])
    c.close()


# ---------------------------------------------------------------- POST


def post(c, lines, want):
    c.cmd("POST", [R[340]])
    c.send(*lines)
    c.expect(want, "article %r" % (lines[:3],))


ART1 = [b"From: Tester <t@example.com>", b"Newsgroups: conf.general", b"Subject: Gr\xfc\xdfe post",
        b"Message-ID: <post-1@example.com>", b"Date: Mon, 04 Mar 2024 12:34:56 +0000",
        b"Organization: Conf Org", b"", b"First line", b"..dotted", b"Gr\xfc\xdfe", b"."]


POST1_ID = b"post-1@example.com"
POST1_HEAD = [SERVER_LINE, b"Date: Mon, 04 Mar 2024 12:34:00 GMT", b"Message-ID: <" + POST1_ID + b">",
              b"From: Tester <t@example.com>", b"Newsgroups: conf.general", b"Subject: Gr\xfc\xdfe post",
              b"Organization: Conf Org"] + mime(b"ISO-8859-1") + [b""]
POST1_BODY = [b"First line", b"..dotted", b"Gr\xfc\xdfe"]


@case
def post_and_read_back():
    c = Client()
    post(c, ART1, [R[240]])
    c.cmd("GROUP conf.general", [b"211 4 10 16 conf.general"])
    c.cmd(b"BODY <" + POST1_ID + b">", [st(222, 16, POST1_ID)] + POST1_BODY + [b"."])
    c.cmd("XOVER 16", [R[224], ov(16, b"Gr\xfc\xdfe post", b"Tester <t@example.com>",
                                  b"Mon, 04 Mar 2024 12:34:00 GMT", POST1_ID), b"."])
    c.close()


@case
def posted_header_lines():
    # The From line of the post is parsed and kept, so it comes back among
    # the kept header lines after the built From header.
    c = Client()
    c.cmd("GROUP conf.general", [b"211 4 10 16 conf.general"])
    c.cmd("HEAD 16", [st(221, 16, POST1_ID)] + POST1_HEAD + [b"."])
    c.cmd(b"ARTICLE <" + POST1_ID + b">", [st(220, 16, POST1_ID)] + POST1_HEAD + POST1_BODY + [b"."])
    c.close()


@case
def post_defaults_and_folding():
    c = Client()
    # No Message-ID: one is made of 8 hexadecimal digits and the pseudo-domain.
    # A continuation line is part of the header it continues.
    post(c, [b"From: a@b", b"Newsgroups: conf.other", b"Subject: Folded", b"\tsubject", b"", b"body", b"."],
         [R[240]])
    c.cmd("GROUP conf.other", [b"211 2 1 2 conf.other"])
    c.send("XOVER 2")
    c.expect([R[224]], "XOVER 2")
    line = c.line()
    c.expect([b"."], "end of XOVER 2")
    f = (line or b"").split(b"\t")
    if (len(f) != 9 or f[0] != b"2" or re.fullmatch(rb"Folded[ \t]+subject", f[1]) is None
            or re.fullmatch(rb"<[0-9a-f]{8}@" + re.escape(DOMAIN) + rb">", f[4]) is None or f[5:] != [b"", b"0", b"0", b"0"]):
        raise Mismatch("overview line of a post without Message-ID, with a folded Subject: %r" % line)
    c.send("HEAD 2")
    c.expect([st(221, 2, f[4][1:-1])], "HEAD 2")
    head = []
    while True:
        l = c.line()
        if l is None or l == b".":
            break
        head.append(l)
    subj = [h for h in head if h.lower().startswith(b"subject:")]
    if (len(subj) != 1 or re.fullmatch(rb"Subject: Folded[ \t]+subject", subj[0]) is None
            or any(h.startswith((b"\t", b" ")) or h.strip() == b"subject" for h in head)):
        raise Mismatch("the folded Subject did not come back as one header line: %r" % head)
    c.close()


@case
def post_to_bbs_base():
    c = Client()
    post(c, [b"From: Hudson Poster <hp@example.com>", b"Newsgroups: conf.hudson", b"Subject: Posted to the shared base",
             b"Message-ID: <hud-post@example.com>", b"", b"Hudson body", b"..dot", b"."], [R[240]])
    c.cmd("GROUP conf.hudson", [b"211 3 1 5 conf.hudson"])
    c.cmd("BODY <hud-post@example.com>", [st(222, 5, b"hud-post@example.com"), b"Hudson body", b"..dot", b"."])
    c.close()


@case
def post_to_echomail():
    c = Client()
    post(c, [b"From: e@example.com", b"Newsgroups: conf.echo", b"Subject: Echo", b"", b"Echo body", b"."], [R[240]])
    c.cmd("GROUP conf.echo", [b"211 1 1 1 conf.echo"])
    c.send("BODY 1")
    l = c.line()
    if l is None or not l.startswith(b"222 1 <") or not l.endswith(b"> article retrieved - body follows"):
        raise Mismatch("BODY 1 in conf.echo: %r" % l)
    # The 81-character origin line is read at width 80: cut after its last blank.
    c.expect([b"Echo body", b"---", b" * Origin: " + b"O" * 58 + b" ", b"(2:280/100)", b"."], "BODY 1 in conf.echo")
    c.close()


@case
def post_refusals():
    c = Client()
    # No Subject: the body is read to its end and 441 is the only reply.
    post(c, [b"From: a@b", b"Newsgroups: conf.general", b"", b"body", b"."], [R[441]])
    c.cmd("SLAVE", [R[202]])
    # Level 0 refuses with 440.
    post(c, [b"From: a@b", b"Newsgroups: conf.readonly", b"Subject: x", b"", b"body", b"."], [R[440]])
    c.cmd("SLAVE", [R[202]])
    # Level 2 without login: 480.
    post(c, [b"From: a@b", b"Newsgroups: conf.members", b"Subject: x", b"", b"body", b"."], [R[480]])
    c.cmd("SLAVE", [R[202]])
    # Several refusals: the code of the first one.
    post(c, [b"From: a@b", b"Newsgroups: conf.members,conf.readonly", b"Subject: x", b"", b"body", b"."], [R[480]])
    post(c, [b"From: a@b", b"Newsgroups: conf.readonly,conf.members", b"Subject: x", b"", b"body", b"."], [R[440]])
    # A group whose base cannot be opened stores nothing and refuses nothing.
    post(c, [b"From: a@b", b"Newsgroups: conf.broken", b"Subject: x", b"", b"body", b"."], [R[441]])
    c.cmd("SLAVE", [R[202]])
    # No From, no Newsgroups: 441.
    post(c, [b"Newsgroups: conf.general", b"Subject: x", b"", b"body", b"."], [R[441]])
    post(c, [b"From: a@b", b"Subject: x", b"", b"body", b"."], [R[441]])
    # Only unknown groups: nothing stored, nothing refused.
    post(c, [b"From: a@b", b"Newsgroups: no.such.group", b"Subject: x", b"", b"body", b"."], [R[441]])
    c.cmd("SLAVE", [R[202]])
    # A "." in the header section ends the article (no Subject: 441).
    post(c, [b"From: a@b", b"Newsgroups: conf.general", b"."], [R[441]])
    c.cmd("SLAVE", [R[202]])
    # "Newsgroups: " needs its blank; without it the article has no groups.
    post(c, [b"From: a@b", b"Newsgroups:conf.general", b"Subject: x", b"", b"body", b"."], [R[441]])
    c.cmd("SLAVE", [R[202]])
    c.close()


@case
def post_two_groups_one_reply():
    c = Client()
    # One group refuses (440), the other stores: exactly one 240 line; names are trimmed.
    c.cmd("GROUP conf.general", [b"211 4 10 16 conf.general"])
    post(c, [b"From: a@b", b"Newsgroups: conf.readonly , conf.general", b"Subject: Two groups",
             b"Message-ID: <two@example.com>", b"X-News-Reader: ConfReader 1.0", b"", b"body", b"."], [R[240]])
    c.cmd("SLAVE", [R[202]])
    # XOVER n- ends at the last article that GROUP reported.
    c.cmd("XOVER 16-", [R[224], ov(16, b"Gr\xfc\xdfe post", b"Tester <t@example.com>",
                                   b"Mon, 04 Mar 2024 12:34:00 GMT", POST1_ID), b"."])
    c.cmd("GROUP conf.general", [b"211 5 10 17 conf.general"])
    c.cmd("STAT <two@example.com>", [st(223, 17, b"two@example.com")])
    c.close()


@case
def post_pipelined_command_answered():
    c = Client()
    c.cmd("POST", [R[340]])
    c.send(b"From: a@b", b"Newsgroups: conf.empty", b"Subject: Piped", b"", b"body", b".", b"", b"SLAVE")
    c.expect([R[240], R[202]], "POST followed at once by an empty line and SLAVE")
    c.cmd("POST", [R[340]])
    c.send(b"From: a@b", b"Newsgroups: conf.empty", b"Subject: Piped", b"", b"body", b".", b"HELP")
    c.expect([R[240]] + HELP, "POST followed at once by HELP")
    c.cmd("GROUP conf.empty", [b"211 2 1 2 conf.empty"])
    c.close()


@case
def post_allow_list():
    c = Client()
    login(c, "John Doe", "secret")  # write access, but not on the ALLOW- list
    post(c, [b"From: jd@example.com", b"Newsgroups: conf.members", b"Subject: x", b"", b"body", b"."], [R[440]])
    c.close()
    c = Client()
    login(c, "Jane Roe", "letmein")
    post(c, [b"From: jr@example.com", b"Newsgroups: conf.members", b"Subject: Allowed",
             b"Message-ID: <allowed@example.com>", b"", b"body", b"."], [R[240]])
    c.cmd("GROUP conf.members", [b"211 2 1 2 conf.members"])
    c.cmd("STAT 2", [st(223, 2, b"allowed@example.com")])
    c.close()


@case
def concurrent_posts_with_one_message_id():
    # Both spool at once under the same Message-ID in the same second.
    a, b = Client(), Client()
    for c, who in ((a, b"A"), (b, b"B")):
        c.cmd("POST", [R[340]])
        c.send(b"From: " + who.lower() + b"@example.com", b"Newsgroups: conf.general", b"Subject: Same id",
               b"Message-ID: <dup@example.com>", b"", b"Body " + who)
    time.sleep(0.3)
    a.send(b".")
    b.send(b".")
    a.expect([R[240]], "first of two concurrent posts")
    b.expect([R[240]], "second of two concurrent posts")
    a.cmd("GROUP conf.general", [b"211 7 10 19 conf.general"])
    bodies = []
    for n in (18, 19):
        a.send("BODY %d" % n)
        a.expect([st(222, n, b"dup@example.com")], "BODY %d" % n)
        bodies.append(a.line())
        a.expect([b"."], "end of BODY %d" % n)
    if sorted(bodies) != [b"Body A", b"Body B"]:
        raise Mismatch("the two posts hold %r" % bodies)
    a.cmd("STAT <dup@example.com>", [st(223, 18, b"dup@example.com")])  # the first match wins
    a.close()
    b.close()


@case
def post_header_forms():
    # Prefixes in any letter case, an empty bracketed Message-ID, and at most
    # 200 kept header lines (the From line among them, which is not sent
    # again beside the built From header).
    extra = [b"X-N: %d" % i for i in range(1, 251)]
    post(Client(), [b"from: low@example.com", b"newsgroups: conf.general", b"SUBJECT: Lower case", b"Message-ID: <>"]
         + extra + [b"", b"x", b"."], [R[240]])
    c = Client()
    c.cmd("GROUP conf.general", [b"211 8 10 20 conf.general"])
    c.send("XOVER 20")
    c.expect([R[224]], "XOVER 20")
    line = c.line()
    c.expect([b"."], "end of XOVER 20")
    f = (line or b"").split(b"\t")
    if (len(f) != 9 or f[:3] != [b"20", b"Lower case", b"low@example.com"]
            or re.fullmatch(rb"<[0-9a-f]{8}@" + re.escape(DOMAIN) + rb">", f[4]) is None):
        raise Mismatch("overview line of a post with an empty Message-ID: %r" % line)
    mid = f[4][1:-1]
    c.cmd("HEAD 20", [st(221, 20, mid), SERVER_LINE, None, b"Message-ID: <" + mid + b">", b"From: low@example.com",
                      b"Newsgroups: conf.general", b"Subject: Lower case"]
          + extra[:199] + [b"", b"."])
    c.close()


@case
def post_level3_write_access():
    c = Client()
    login(c, "Jane Roe", "letmein")  # logged in, but no write access to the area: refused, not asked to log in
    post(c, [b"From: jr@example.com", b"Newsgroups: conf.private", b"Subject: x", b"", b"body", b"."], [R[440]])
    c.close()
    c = Client()
    login(c, "John Doe", "secret")  # write access, and the group has no ALLOW- list
    post(c, [b"From: jd@example.com", b"Newsgroups: conf.private", b"Subject: Private post",
             b"Message-ID: <priv@example.com>", b"", b"body", b"."], [R[240]])
    c.cmd("GROUP conf.private", [b"211 2 1 2 conf.private"])
    c.cmd("STAT 2", [st(223, 2, b"priv@example.com")])
    c.close()


@case
def utf8_post_and_encoded_words():
    # The stored bytes are checked by the test program; the served article
    # carries one From line and MIME headers of its own.
    u = lambda t: t.encode("utf-8")
    post(Client(), [b"From: =?iso-8859-1?q?J=F6rg?= <j@example.com>", b"Newsgroups: conf.general",
                    b"Subject: =?UTF-8?B?" + __import__("base64").b64encode(u("Grüße")) + b"?= =?ISO-8859-15?Q?=A4?="
                    b" K=?utf-8?q?=C3=B6?=ln", b"Message-ID: <utf8@example.com>",
                    b'Content-Type: text/plain; charset="utf-8"', b"Content-Transfer-Encoding: 8bit", b"",
                    u("Grüße ─┼─ αß €"), b"K\xf6ln", b"."], [R[240]])
    c = Client()
    c.cmd("GROUP conf.general", [b"211 9 10 21 conf.general"])
    c.cmd("HEAD <utf8@example.com>", [st(221, 21, b"utf8@example.com"), SERVER_LINE, None,
                                      b"Message-ID: <utf8@example.com>",
                                      b"From: =?iso-8859-1?q?J=F6rg?= <j@example.com>", b"Newsgroups: conf.general",
                                      b"Subject: Gr\xfc\xdfe? K\xf6ln"] + mime(b"ISO-8859-1") + [b"", b"."])
    c.close()


WITHOUT_MAPS = []


@WITHOUT_MAPS.append
def no_maps_leave_bytes_unchanged():
    c = Client()
    c.cmd("GROUP conf.general", [b"211 3 10 15 conf.general"])
    head = [h.replace(b"K\xf6ln", b"K\x94ln").replace(b"ISO-8859-1", b"IBM437") for h in HEAD10]
    c.cmd("HEAD 10", [st(221, 10, ID10)] + head + [b"."])
    c.cmd("BODY 10", [st(222, 10, ID10), b"Line one", b"..dot line", b"..", b"...two dots",
                      b"Gr\x81\xe1e aus K\x94ln", b"\x84x\xb0y\xc9z", b"."])
    post(c, [b"From: a@b", b"Newsgroups: conf.general", b"Subject: Gr\xfc\xdfe", b"Message-ID: <raw@example.com>",
             b"", b"Gr\xfc\xdfe", b"."], [R[240]])
    c.cmd("ARTICLE <raw@example.com>", [st(220, 16, b"raw@example.com"), SERVER_LINE, None,
                                        b"Message-ID: <raw@example.com>", b"From: a@b", b"Newsgroups: conf.general",
                                        b"Subject: Gr\xfc\xdfe"] + mime(b"IBM437") + [b"", b"Gr\xfc\xdfe", b"."])
    c.close()


def main():
    failures = 0
    cases = WITHOUT_MAPS if os.environ.get("CONFORMANCE_WITHOUT_MAPS") else CASES
    for fn in cases:
        name = fn.__name__
        if name in KNOWN_DISCREPANCIES and not os.environ.get("CONFORMANCE_ALL"):
            print("SKIP %s (known discrepancy, see the discrepancy list)" % name)
            continue
        try:
            fn()
            print("ok   %s" % name)
        except Mismatch as e:
            failures += 1
            print("FAIL %s: %s" % (name, e))
        except OSError as e:
            failures += 1
            print("FAIL %s: socket error %s" % (name, e))
    print("%d of %d cases failed" % (failures, len(cases)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Runs screendemo in a real terminal (tmux) and checks what it shows: the
glyphs, colours and cells of its windows, the key codes that arrive for keys
typed on the terminal, the yes/no box, and the terminal coming back on the
normal end, on SIGTERM and on a fatal fault."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

DEMO = os.path.abspath(sys.argv[1])
SOCK = None          # a fresh tmux server for every run of the demo
runs = [0]
failures = []
checks = [0]


def tmux(*args, check=True):
    r = subprocess.run(["tmux", "-L", SOCK, "-f", "/dev/null"] + list(args),
                       capture_output=True, text=True, timeout=20)
    if check and r.returncode != 0:
        raise RuntimeError("tmux %s: %s" % (args, r.stderr))
    return r.stdout


def capture(colours=False):
    args = ["capture-pane", "-p", "-t", "demo"]
    if colours:
        args.insert(1, "-e")
    return tmux(*args).split("\n")


def wait_for(pred, what, timeout=5.0):
    end = time.time() + timeout
    while time.time() < end:
        lines = capture()
        if pred(lines):
            return lines
        time.sleep(0.05)
    failures.append("timed out waiting for " + what + "\n" + "\n".join(capture()))
    return capture()


def check(cond, what):
    checks[0] += 1
    if not cond:
        failures.append(what)


ANSI = [0, 4, 2, 6, 1, 5, 3, 7]   # ANSI colour -> PC colour


def colour_rows():
    """Decodes capture-pane -e into rows of (char, fg, bg) cells, colours as
    PC colours 0..15 (fg) and 0..7 (bg), None for the terminal default. The
    colour state carries over from one line to the next, as tmux writes it."""
    rows = []
    state = [None, None]
    for line in capture(colours=True):
        rows.append(cells(line, state))
    return rows


def cells(line, state):
    out = []
    fg, bg = state
    i = 0
    while i < len(line):
        m = re.match(r"\x1b\[([0-9;]*)m", line[i:])
        if m:
            ps = [int(p) if p else 0 for p in m.group(1).split(";")]
            j = 0
            while j < len(ps):
                p = ps[j]
                if p == 0:
                    fg = bg = None
                elif 30 <= p <= 37:
                    fg = ANSI[p - 30]
                elif 90 <= p <= 97:
                    fg = ANSI[p - 90] + 8
                elif 40 <= p <= 47:
                    bg = ANSI[p - 40]
                elif p == 39:
                    fg = None
                elif p == 49:
                    bg = None
                elif p in (38, 48) and j + 2 < len(ps) and ps[j + 1] == 5:
                    n = ps[j + 2]
                    c = (ANSI[n] if n < 8 else ANSI[n - 8] + 8) if n < 16 else None
                    if p == 38:
                        fg = c
                    else:
                        bg = c
                    j += 2
                j += 1
            i += len(m.group(0))
            continue
        out.append((line[i], fg, bg))
        i += 1
    state[0], state[1] = fg, bg
    return out


STATUS = None


def start(workdir):
    """Starts the demo under a shell that records its exit status and then
    keeps the pane open, so the screen after the end can be read."""
    global STATUS, SOCK
    runs[0] += 1
    SOCK = "screendemo-%d-%d" % (os.getpid(), runs[0])
    STATUS = os.path.join(workdir, "exit-status")
    if os.path.exists(STATUS):
        os.unlink(STATUS)
    script = 'TERM=xterm-256color "$0"; echo $? > "$1.tmp"; mv "$1.tmp" "$1"; sleep 60'
    tmux("new-session", "-d", "-s", "demo", "-x", "80", "-y", "25", "-c", workdir,
         "sh -c '%s' %s %s" % (script, DEMO, STATUS))
    # rows are drawn top to bottom: "Keys:" on row 22 comes last
    return wait_for(lambda l: "Screen demo" in l[0] and l[21].startswith("Keys:"), "the demo screen")


def demo_pid():
    sh = tmux("display-message", "-p", "-t", "demo", "#{pane_pid}").strip()
    with open("/proc/%s/task/%s/children" % (sh, sh)) as f:
        return int(f.read().split()[0])


def exit_status(timeout=5.0):
    """The demo's exit status once it has ended (None while it runs)."""
    end = time.time() + timeout
    while time.time() < end:
        if os.path.exists(STATUS):
            with open(STATUS) as f:
                return f.read().strip()
        time.sleep(0.05)
    return None


def main():
    if not shutil.which("tmux"):
        return 77
    work = tempfile.mkdtemp(prefix="screendemo-")
    try:
        run_checks(work)
    finally:
        if SOCK:
            tmux("kill-server", check=False)
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("\n\n".join(failures))
        return 1
    print("screendemo under tmux: all %d checks passed" % checks[0])
    return 0


def run_checks(work):
    lines = start(work)
    # glyphs at their cells (capture-pane lines are 0-based, columns too)
    check(lines[2][2:4] == "╔═", "double frame corner: %r" % lines[2])
    check(lines[2][29] == "╗", "double frame right corner: %r" % lines[2])
    check(lines[7][2] == "╚" and lines[7][29] == "╝", "double frame bottom: %r" % lines[7])
    check(lines[2][21:29] == " Double ", "window title ends before the corner: %r" % lines[2])
    check(lines[2][39] == "╒" and lines[7][69] == "╛", "style 4 frame: %r %r" % (lines[2], lines[7]))
    check(lines[9][2] == "┌" and lines[12][19] == "┘", "single frame")
    check(lines[9][39] == "+" and lines[10][39] == "|", "plain frame")
    check(lines[14][2:19] == "☺☻♥↑↓→←►◄░▒▓█■•←⌂", "code page 437 glyphs: %r" % lines[14])

    pane_title = tmux("display-message", "-p", "-t", "demo", "#{pane_title}").strip()
    check(pane_title == "screendemo", "window title: %r" % pane_title)
    colour = colour_rows()
    title = colour[0][1]
    check(title[1:] == (14, 1), "title attribute 0x1E: %r" % (title,))
    check(colour[2][2][1:] == (11, 0), "window attribute 0x0B: %r" % (colour[2][2],))
    check(colour[2][21][1:] == (14, 1), "window title in the title attribute")
    check(colour[3][40][1:] == (15, 4), "attribute 0x4F: %r" % (colour[3][40],))
    # shadow: columns 31 and 32 (1-based) of rows 4..9, attribute 0x08
    for r in range(3, 9):
        check(colour[r][30][1:] == (8, 0) and colour[r][31][1:] == (8, 0),
              "shadow at row %d: %r" % (r + 1, colour[r][30:32]))
    check(colour[8][4][1:] == (8, 0), "shadow under the window")
    check(colour[16][2][1:] == (15, 2), "attribute 0x2F: %r" % (colour[16][2],))

    keys = [
        ("Up", "0 72"), ("Down", "0 80"), ("Left", "0 75"), ("Right", "0 77"),
        ("Home", "0 71"), ("End", "0 79"), ("PPage", "0 73"), ("NPage", "0 81"),
        ("IC", "0 82"), ("DC", "0 83"), ("F1", "0 59"), ("F2", "0 60"), ("F5", "0 63"),
        ("F10", "0 68"), ("F11", "0 133"), ("F12", "0 134"), ("BTab", "0 15"),
        ("M-r", "0 19"), ("M-t", "0 20"), ("M-z", "0 44"), ("M-1", "0 120"),
        ("S-F1", "0 84"), ("C-Left", "0 115"), ("M-F1", "0 104"),
        ("a", "97"), ("Enter", "13"), ("BSpace", "8"), ("C-c", "3"), ("C-p", "16"),
    ]
    for name, want in keys:
        tmux("send-keys", "-t", "demo", name)
        wait_for(lambda l, w=want: l[19][5:].rstrip() == w, "key %s as %s" % (name, want))

    # a window made smaller and larger again is drawn again whole
    tmux("resize-window", "-t", "demo", "-x", "40", "-y", "10")
    time.sleep(0.3)
    tmux("resize-window", "-t", "demo", "-x", "80", "-y", "25")
    wait_for(lambda l: len(l) > 21 and l[2][39:41] == "╒═" and l[21].startswith("Keys:"),
             "the whole screen after a resize")

    # a child program gets the normal screen and the keys; then the demo
    # screen is drawn again and takes keys again
    tmux("send-keys", "-t", "demo", "c")
    lines = wait_for(lambda l: any("in the child" in x for x in l), "the child's output")
    check(not any("Screen demo" in l for l in lines), "the child runs on the normal screen")
    tmux("send-keys", "-t", "demo", "typed", "Enter")
    wait_for(lambda l: "Screen demo" in l[0] and l[2][2] == "╔", "the demo screen after the child")
    tmux("send-keys", "-t", "demo", "Up")
    wait_for(lambda l: l[19][5:].rstrip() == "0 72", "keys after the child")

    # a lone ESC opens the yes/no box; "n" closes it
    time.sleep(0.2)
    tmux("send-keys", "-t", "demo", "Escape")
    lines = wait_for(lambda l: "Quit the demo?" in l[11], "the yes/no box")
    q = lines[11].index("Quit the demo?")
    # question of 14 characters: X = 40 - 7 - 2 = 31, question at X + 3
    check(q == 33, "question at column 34: %d" % (q + 1))
    check(lines[9][30] == "╒" and lines[13][30] == "╘", "yes/no frame: %r" % lines[9])
    check(lines[19][5:].rstrip() == "27", "ESC arrived as 27: %r" % lines[19])
    colour = colour_rows()
    check(colour[11][q][1:] == (0, 7), "yes/no attribute 0x70: %r" % (colour[11][q],))
    cur = tmux("display-message", "-p", "-t", "demo", "#{cursor_x} #{cursor_y}").split()
    check(cur == [str(q + 14), "11"], "cursor after the question: %r" % cur)
    tmux("send-keys", "-t", "demo", "n")
    wait_for(lambda l: "Quit the demo?" not in l[11] and l[2][2] == "╔", "the box to close")
    tmux("send-keys", "-t", "demo", "Escape")
    wait_for(lambda l: "Quit the demo?" in l[11], "the yes/no box again")
    tmux("send-keys", "-t", "demo", "y")
    check(exit_status() == "0", "the demo ends after yes")
    lines = capture()
    check(not any("Screen demo" in l for l in lines), "normal end leaves the demo screen")
    tmux("kill-server", check=False)

    # SIGTERM: the terminal comes back
    start(work)
    os.kill(demo_pid(), signal.SIGTERM)
    check(exit_status() == str(128 + signal.SIGTERM), "SIGTERM ends the demo")
    check(not any("Screen demo" in l for l in capture()), "SIGTERM leaves the demo screen")
    tmux("kill-server", check=False)

    # a fault: the report on the normal screen, fatal.err and bugrep.frm
    start(work)
    tmux("send-keys", "-t", "demo", "!")
    status = exit_status()
    lines = capture()
    text = "\n".join(lines)
    check("■ Critical error in this program." in text, "fault report shown:\n" + text)
    check("■ General Protection fault" in text, "fault text shown")
    check(not any("Screen demo" in l for l in lines), "fault leaves the demo screen")
    check(status == "216", "exit code 216 after the fault: %r" % status)
    check(os.path.exists(os.path.join(work, "fatal.err")), "fatal.err written")
    check(os.path.exists(os.path.join(work, "bugrep.frm")), "bugrep.frm written")


if __name__ == "__main__":
    sys.exit(main())

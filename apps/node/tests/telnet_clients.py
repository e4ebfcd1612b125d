#!/usr/bin/env python3
"""Real telnet clients log in to a running node program under tmux.

    telnet_clients.py PORT CLIENT...

Each CLIENT (a telnet program) runs in a detached tmux session of its own
(a private tmux server), connects to 127.0.0.1:PORT and logs in as John Doe.
The node must put the client in character mode without local echo: the
password shows as stars only. Exits 0 when every client logged in.
"""
import subprocess
import sys
import time

SOCKET = "orvnode%d" % int(time.time() * 1000 % 100000000)


def tmux(*args, check=True):
    return subprocess.run(["tmux", "-L", SOCKET, *args], check=check, capture_output=True, text=True)


def pane(name):
    return tmux("capture-pane", "-p", "-t", name, check=False).stdout


def wait_for(name, text, seconds=15):
    end = time.time() + seconds
    while time.time() < end:
        screen = pane(name)
        if text in screen:
            return screen
        time.sleep(0.1)
    raise AssertionError("%s: %r did not appear; the screen:\n%s" % (name, text, pane(name)))


def login(client, port):
    name = "c%d" % abs(hash(client) % 10000)
    tmux("new-session", "-d", "-s", name, "-x", "80", "-y", "25", "%s 127.0.0.1 %d" % (client, port))
    # The client ends when the node hangs up; its last screen stays.
    tmux("set-option", "-t", name, "remain-on-exit", "on", check=False)
    try:
        wait_for(name, "Please enter your full name:")
        # Typed key by key, as a person would: each comes back once.
        for ch in "John Doe":
            tmux("send-keys", "-t", name, "-l", ch)
            time.sleep(0.02)
        tmux("send-keys", "-t", name, "Enter")
        screen = wait_for(name, "Password:")
        line = [l for l in screen.splitlines() if "full name:" in l][-1]
        if not line.rstrip().endswith("full name: John Doe"):
            raise AssertionError("%s: name echoed as %r" % (client, line))
        tmux("send-keys", "-t", name, "-l", "secret")
        tmux("send-keys", "-t", name, "Enter")
        screen = wait_for(name, "Goodbye")
        if "secret" in screen or "******" not in screen:
            raise AssertionError("%s: password shown; the screen:\n%s" % (client, screen))
        print("%s: logged in" % client)
    finally:
        tmux("kill-session", "-t", name, check=False)


def main():
    port = int(sys.argv[1])
    try:
        for client in sys.argv[2:]:
            login(client, port)
    finally:
        tmux("kill-server", check=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())

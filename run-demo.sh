#!/usr/bin/env bash
# Builds the programs, writes a demo board into ./demo-board (once) and runs
# the board's node program and its news server on it:
#     telnet localhost 2323      (log in as "John Doe", password secret)
#     tin -g localhost -p 1119
# When ngircd, socat and inetutils telnetd are installed, the internet menu's
# loopback IRC server (127.0.0.1:6667, channel #demo) and telnet target
# (127.0.0.1:2324, a program that repeats what is typed) run beside them.
# The node program runs in the background (its messages go to
# demo-board/node.out); the news server shows its status screen. ESC (and y)
# stops the news server, and the node program with it; ALT-R reloads the
# groups.
set -euo pipefail
cd "$(dirname "$0")"
jobs=${JOBS:-$(nproc 2>/dev/null || echo 4)}
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs" --target quellan orvane-node orvane-mkdemo
if [ ! -e demo-board/config.ra ]; then
  build/tools/mkdemo/orvane-mkdemo demo-board 1119
fi
cd demo-board
pids=()
trap 'for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done; wait 2>/dev/null || true' EXIT
if [ -x /usr/sbin/ngircd ] && [ -e irc/ngircd.conf ]; then
  /usr/sbin/ngircd -n -f irc/ngircd.conf >irc/ngircd.out 2>&1 &
  pids+=($!)
fi
if [ -x /usr/sbin/telnetd ] && command -v socat >/dev/null && [ -x telnet/target.sh ]; then
  socat TCP-LISTEN:2324,bind=127.0.0.1,reuseaddr,fork \
    EXEC:"/usr/sbin/telnetd -h -E $PWD/telnet/target.sh",nofork >telnet/target.out 2>&1 &
  pids+=($!)
fi
../build/apps/node/orvane-node >node.out 2>&1 &
pids+=($!)
../build/apps/quellan/quellan -NODNS "$@"

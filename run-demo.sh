#!/usr/bin/env bash
# Builds the programs, writes a demo board into ./demo-board (once) and runs
# the board's node program and its news server on it:
#     telnet localhost 2323      (log in as "John Doe", password secret)
#     tin -g localhost -p 1119
# The node program runs in the background (its messages go to
# demo-board/node.out); the news server shows its status screen. ESC (and y)
# stops the news server, and the node program with it; ALT-R reloads the
# groups.
set -euo pipefail
cd "$(dirname "$0")"
jobs=${JOBS:-$(nproc 2>/dev/null || echo 4)}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target quellan orvane-node orvane-mkdemo
if [ ! -e demo-board/config.ra ]; then
  build/tools/mkdemo/orvane-mkdemo demo-board 1119
fi
cd demo-board
../build/apps/node/orvane-node >node.out 2>&1 &
node_pid=$!
trap 'kill -TERM "$node_pid" 2>/dev/null; wait "$node_pid" 2>/dev/null || true' EXIT
../build/apps/quellan/quellan -NODNS "$@"

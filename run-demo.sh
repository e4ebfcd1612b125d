#!/usr/bin/env bash
# Builds the programs, writes a demo board into ./demo-board (once) and runs
# the news server on it, on port 1119, with its status screen:
#     tin -g localhost -p 1119
# connects at once. ESC (and y) stops the server; ALT-R reloads the groups.
set -euo pipefail
cd "$(dirname "$0")"
jobs=${JOBS:-$(nproc 2>/dev/null || echo 4)}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target quellan orvane-mkdemo
if [ ! -e demo-board/config.ra ]; then
  build/tools/mkdemo/orvane-mkdemo demo-board 1119
fi
cd demo-board
exec ../build/apps/quellan/quellan -NODNS "$@"

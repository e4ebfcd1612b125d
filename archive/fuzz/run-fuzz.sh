#!/usr/bin/env bash
# Fuzzes each archive lister with libFuzzer under ASan and UBSan.
#
#   archive/fuzz/run-fuzz.sh SECONDS SEEDS_TOOL [WORKDIR]
#
# FUZZ_JOBS (default 4) bounds the compilers and fuzzers running at once.
# Builds one target per format with clang++ (from the lister sources and the
# file calls they use), seeds each with the fixture builder's files (written
# by SEEDS_TOOL, the orv_archive_seeds program of the normal build) and the
# committed corpus in archive/fuzz/corpus/<format>, and runs each for SECONDS.
# A crash or a broken listing rule leaves its input in
# WORKDIR/crash-<format>-* and fails the run; copy it to archive/fuzz/crashes/
# so the replay test keeps it. Prints the runs made per format.
set -euo pipefail
secs=${1:?seconds per target}
seeds=${2:?seed tool}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=${3:-$(mktemp -d)}
mkdir -p "$work/obj"
rm -f "$work"/crash-*
cxx=${CLANGXX:-clang++}
command -v "$cxx" >/dev/null || { echo "no $cxx"; exit 1; }
launch=()
command -v ccache >/dev/null && launch=(ccache)
flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined -I"$root")

srcs=()
for f in "$root"/archive/*.cpp; do
  [ "$(basename "$f")" = registry.cpp ] || srcs+=("$f")
done
srcs+=("$root/archive/tests/fuzzharness.cpp" "$root/platform/files.cpp" "$root/platform/paths.cpp"
       "$root/platform/fileerrors.cpp")
objs=()
for f in "${srcs[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "${FUZZ_JOBS:-4}" ]; do wait -n; done
  o="$work/obj/$(echo "${f#$root/}" | tr / _).o"
  objs+=("$o")
  "${launch[@]}" "$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link -c "$f" -o "$o" &
done
while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n; done

formats=(zip:Zip arj:Arj lha:Lha rar:Rar arc:Arc zoo:Zoo sqz:Sqz hyper:Hyper dwc:Dwc mdcd:Mdcd)
"$seeds" "$work/seeds"
# At most FUZZ_JOBS targets (default 4) build and run at once.
maxjobs=${FUZZ_JOBS:-4}
status=0
for pair in "${formats[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$maxjobs" ]; do wait -n || status=1; done
  fmt=${pair%%:*}
  type=${pair#*:}ArchiveObj
  (
    "${launch[@]}" "$cxx" "${flags[@]}" -fsanitize=fuzzer -DORV_FUZZ_TYPE="$type" \
      "$root/archive/fuzz/fuzz_target.cpp" "${objs[@]}" -o "$work/fuzz_$fmt"
    mkdir -p "$work/corpus/$fmt"
    cp "$work/seeds/$fmt"/* "$work/corpus/$fmt/" 2>/dev/null || true
    cp "$root/archive/fuzz/corpus/$fmt"/* "$work/corpus/$fmt/" 2>/dev/null || true
    "$work/fuzz_$fmt" -max_total_time="$secs" -print_final_stats=1 -rss_limit_mb=1024 \
      -artifact_prefix="$work/crash-$fmt-" "$work/corpus/$fmt" >"$work/$fmt.log" 2>&1
  ) &
done
while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || status=1; done
for pair in "${formats[@]}"; do
  fmt=${pair%%:*}
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$fmt.log" | grep -o '[0-9]*$' || echo "?")
  echo "$fmt: $runs runs"
done
if ls "$work"/crash-* >/dev/null 2>&1; then
  echo "findings:"; ls "$work"/crash-*
  for pair in "${formats[@]}"; do grep -A5 "ERROR\|listing rule broken" "$work/${pair%%:*}.log" | head -20 || true; done
  status=1
fi
exit $status

#!/usr/bin/env bash
# Times the folder walk (on its own thread, and with two workers listing
# ahead) against find and fd on the benchmark tree, then reports each one's
# peak resident memory.
set -euo pipefail
cd "$(dirname "$0")/.."
bash bench/make_tree.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRAWLEX_BUILD_TESTS=OFF -DTRAWLEX_BUILD_TOOLS=ON >/dev/null
cmake --build build/bench --target bench_walk >/dev/null
TREE=bench/data/tree
mkdir -p bench/out
hyperfine --warmup 2 --runs 10 --export-markdown bench/out/walk.md \
  -n trawlex "build/bench/bench/bench_walk $TREE" \
  -n "trawlex, two workers" "build/bench/bench/bench_walk $TREE 2" \
  -n find "find $TREE -printf '%s %T@ %p\n' >/dev/null" \
  -n fd "fdfind -u . $TREE >/dev/null"
for cmd in "build/bench/bench/bench_walk $TREE" "build/bench/bench/bench_walk $TREE 2" "find $TREE -printf %s_%T@_%p\n" "fdfind -u . $TREE"; do
  rss=$( { /usr/bin/time -v $cmd >/dev/null; } 2>&1 | awk -F': ' '/Maximum resident/ {print $2}')
  echo "peak RSS ${rss} KiB: $cmd"
done

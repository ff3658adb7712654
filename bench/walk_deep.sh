#!/usr/bin/env bash
# Times the folder walk against find on one chain of folders 3,000 levels
# deep (bash bench/make_chain.sh), then counts each one's openat calls and
# reports its peak resident memory. The walk's cost must grow with the depth,
# not with its square.
set -euo pipefail
cd "$(dirname "$0")/.."
bash bench/make_chain.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRAWLEX_BUILD_TESTS=OFF -DTRAWLEX_BUILD_TOOLS=ON >/dev/null
cmake --build build/bench --target bench_walk >/dev/null
TREE=bench/data/chain
mkdir -p bench/out
echo "trawlex: $(build/bench/bench/bench_walk $TREE)"
echo "find:    $(find $TREE | tail -n +2 | wc -l) entries"
hyperfine --warmup 2 --runs 10 --export-markdown bench/out/walk_deep.md \
  -n trawlex "build/bench/bench/bench_walk $TREE" \
  -n find "find $TREE -printf '%s %T@ %p\n' >/dev/null"
for cmd in "build/bench/bench/bench_walk $TREE" "find $TREE -printf %s_%T@_%p\n"; do
  rss=$( { /usr/bin/time -v $cmd >/dev/null; } 2>&1 | awk -F': ' '/Maximum resident/ {print $2}')
  calls=$( { strace -f -c -e trace=openat,openat2,open $cmd >/dev/null; } 2>&1 | awk '$NF ~ /^open/ {n += $4} END {print n + 0}')
  echo "peak RSS ${rss} KiB, ${calls} open calls: $cmd"
done

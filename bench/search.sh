#!/usr/bin/env bash
# Times a complete search with a name mask (walk, filter chain, rows into the
# result list, final sort) against find and fd on the benchmark tree, then
# reports each one's peak resident memory. Usage: bash bench/search.sh [MASK]
# (MASK "*" makes every entry a row: the memory a row costs in a real search.)
set -euo pipefail
cd "$(dirname "$0")/.."
MASK=${1:-*.txt}
bash bench/make_tree.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRAWLEX_BUILD_TESTS=OFF -DTRAWLEX_BUILD_TOOLS=ON >/dev/null
cmake --build build/bench --target bench_search bench_walk >/dev/null
TREE=bench/data/tree
BIN=build/bench/bench/bench_search
mkdir -p bench/out
echo "trawlex: $($BIN $TREE "$MASK")"
echo "find:    $(find $TREE -name "$MASK" | wc -l) matches"
echo "fd:      $(fdfind -u -g "$MASK" $TREE | wc -l) matches"
hyperfine --warmup 2 --runs 10 --export-markdown bench/out/search.md \
  -n trawlex "$BIN $TREE '$MASK'" \
  -n "find -name" "find $TREE -name '$MASK'" \
  -n "find, size and time of every entry" "find $TREE -printf '%s %T@ %p\n' >/dev/null" \
  -n "walk only" "build/bench/bench/bench_walk $TREE" \
  -n fd "fdfind -u -g '$MASK' $TREE" \
  -n "fd -j1" "fdfind -u -j1 -g '$MASK' $TREE"
for cmd in "$BIN $TREE $MASK" "find $TREE -name $MASK" "find $TREE -printf %s_%T@_%p\n" \
  "fdfind -u -g $MASK $TREE" "fdfind -u -j1 -g $MASK $TREE"; do
  rss=$( { set -f; /usr/bin/time -v $cmd >/dev/null; } 2>&1 | awk -F': ' '/Maximum resident/ {print $2}')
  echo "peak RSS ${rss} KiB: $cmd"
done

#!/usr/bin/env bash
# Times a complete search of the benchmark tree with and without a filter
# script whose Include tests every entry's extension and size
# (bench/include_filter.pas), once with the mask * (Include runs for every
# file) and once with *.txt; and with a script that calls library routines
# (a date and a file-name routine, bench/include_library.pas) for every
# entry. Usage: bash bench/script.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash bench/make_tree.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRAWLEX_BUILD_TESTS=OFF -DTRAWLEX_BUILD_TOOLS=ON >/dev/null
cmake --build build/bench --target bench_search >/dev/null
TREE=bench/data/tree
BIN=build/bench/bench/bench_search
SCRIPT=bench/include_filter.pas
LIBRARY=bench/include_library.pas
mkdir -p bench/out
for MASK in '*' '*.txt'; do
  echo "mask $MASK, no script: $($BIN $TREE "$MASK")"
  echo "mask $MASK, script:    $($BIN $TREE "$MASK" $SCRIPT)"
done
echo "mask *, library script: $($BIN $TREE '*' $LIBRARY)"

hyperfine -N --warmup 2 --runs 15 --export-markdown bench/out/script.md \
  -n "all files, no script" "$BIN $TREE *" \
  -n "all files, script" "$BIN $TREE * $SCRIPT" \
  -n "all files, library routines" "$BIN $TREE * $LIBRARY" \
  -n "*.txt, no script" "$BIN $TREE *.txt" \
  -n "*.txt, script" "$BIN $TREE *.txt $SCRIPT"

#!/usr/bin/env bash
# Times the unattended command line (search the benchmark tree for "*.txt",
# export the rows as CSV, exit) against find writing the same fields (full
# name, folder, name, size, modification time) to a file, in one hyperfine
# run, then reports each one's peak resident memory.
# Then the export alone, per row, on one million generated rows
# (bench_export), with TZ unset as on most systems.
#   bash bench/export.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash bench/make_tree.sh
cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRAWLEX_BUILD_TESTS=OFF -DTRAWLEX_BUILD_TOOLS=ON >/dev/null
cmake --build build/rel --target trawlex bench_export >/dev/null
TREE=$PWD/bench/data/tree
OUT=$PWD/bench/out
mkdir -p "$OUT" "$OUT/home"
BIN=$PWD/build/rel/mainwindow/trawlex
# Columns: Full Filename, Path, Filename, Size, Modified.
COLS=$(( 1 | 1 << 18 | 1 << 17 | 1 << 3 | 1 << 6 ))
# No display: the program runs offscreen, as under cron; settings in a scratch home.
export -n DISPLAY WAYLAND_DISPLAY 2>/dev/null || true
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_DATA_HOME="$OUT/home" XDG_CONFIG_HOME="$OUT/home" XDG_RUNTIME_DIR="$OUT/home"
chmod 700 "$OUT/home"
TRAWLEX="$BIN -path $TREE -fname '*.txt' -export $OUT/trawlex.csv -exportcols $COLS -exit"
FIND="find $TREE -iname '*.txt' -printf '\"%p\",\"%h/\",\"%f\",\"%s\",\"%Td.%Tm.%TY %TH:%TM:%.2TS\"\\r\\n' >$OUT/find.csv"
# The exit status is the row count (254 at most), so failures are not errors here.
hyperfine -i --warmup 2 --runs 10 --export-markdown "$OUT/export.md" -n trawlex "$TRAWLEX" -n "find -printf" "$FIND"
echo "rows: trawlex $(( $(iconv -f UTF-16 -t UTF-8 "$OUT/trawlex.csv" | wc -l) - 1 )), find $(wc -l <"$OUT/find.csv")"
for cmd in "$TRAWLEX" "$FIND"; do
  rss=$( { /usr/bin/time -v bash -c "$cmd" >/dev/null || true; } 2>&1 | awk -F': ' '/Maximum resident/ {print $2}')
  echo "peak RSS ${rss} KiB: ${cmd%% *}"
done
# The export alone: the goal is 3 us a row or less.
env -u TZ "$PWD/build/rel/bench/bench_export" "$OUT/bench_export.csv" 1000000
rm -f "$OUT/bench_export.csv"

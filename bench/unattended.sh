#!/usr/bin/env bash
# Times the unattended command line (no display: a QCoreApplication and no
# widget) against find writing the same fields (full name, folder, name,
# size, modification time) to a file, in one hyperfine run: a small folder of
# 50 files (where start-up is everything) and the 200,000-entry tree of
# make_tree.sh with the mask "*.txt". Then each one's peak resident memory.
#   bash bench/unattended.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash bench/make_tree.sh
SMALL=$PWD/bench/data/small
if [[ ! -f $SMALL/.complete ]]; then
  rm -rf "$SMALL"
  mkdir -p "$SMALL/sub"
  for i in $(seq 1 40); do printf 'file %d\n' "$i" >"$SMALL/f$i.txt"; done
  for i in $(seq 1 10); do printf 'deeper %d\n' "$i" >"$SMALL/sub/g$i.txt"; done
  touch "$SMALL/.complete"
fi
BUILD=${BUILD:-build/rel}
cmake -S . -B $BUILD -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRAWLEX_BUILD_TESTS=OFF -DTRAWLEX_BUILD_TOOLS=ON >/dev/null
cmake --build $BUILD --target trawlex >/dev/null
TREE=$PWD/bench/data/tree
OUT=$PWD/bench/out
mkdir -p "$OUT" "$OUT/uhome"
chmod 700 "$OUT/uhome"
BIN=$PWD/$BUILD/mainwindow/trawlex
# Columns: Full Filename, Path, Filename, Size, Modified.
COLS=$(( 1 | 1 << 18 | 1 << 17 | 1 << 3 | 1 << 6 ))
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export HOME="$OUT/uhome" XDG_DATA_HOME="$OUT/uhome" XDG_CONFIG_HOME="$OUT/uhome" XDG_RUNTIME_DIR="$OUT/uhome"
run() { echo "$BIN -path $1 -fname '$2' -export $OUT/$3.csv -exportcols $COLS -exit"; }
find_() { echo "find $1 -iname '$2' -printf '\"%p\",\"%h/\",\"%f\",\"%s\",\"%Td.%Tm.%TY %TH:%TM:%.2TS\"\\r\\n' >$OUT/$3.csv"; }
# The exit status is the row count (254 at most), so failures are not errors here.
hyperfine -i --warmup 3 --runs 20 --export-markdown "$OUT/unattended.md" \
  -n "trawlex, 50 files" "$(run "$SMALL" '*.txt' small-trawlex)" \
  -n "find -printf, 50 files" "$(find_ "$SMALL" '*.txt' small-find)" \
  -n "trawlex, 200,000 entries" "$(run "$TREE" '*.txt' tree-trawlex)" \
  -n "find -printf, 200,000 entries" "$(find_ "$TREE" '*.txt' tree-find)"
for name in small tree; do
  echo "$name rows: trawlex $(( $(iconv -f UTF-16 -t UTF-8 "$OUT/$name-trawlex.csv" | wc -l) - 1 )), find $(wc -l <"$OUT/$name-find.csv")"
done
for cmd in "$(run "$SMALL" '*.txt' small-trawlex)" "$(run "$TREE" '*.txt' tree-trawlex)" "$(find_ "$TREE" '*.txt' tree-find)"; do
  rss=$( { /usr/bin/time -v bash -c "$cmd" >/dev/null || true; } 2>&1 | awk -F': ' '/Maximum resident/ {print $2}')
  echo "peak RSS ${rss} KiB: ${cmd%% -path*}"
done

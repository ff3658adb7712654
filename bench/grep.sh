#!/usr/bin/env bash
# Times the content search against grep, ripgrep and ugrep (each on one thread,
# each stopping at a file's first match as the content search does) on the text
# data of make_text.sh, in one hyperfine run: expressions with and without a
# literal, matching and not, case-blind with a letter beyond ASCII, a
# look-behind, a UTF-16 file and the tree of 20,000 small files, extended
# syntax, "\N", back references (peers with -P where they need PCRE2) and a
# deep search of a UTF-16 file without a match (with and without a literal), one short line (start-up), one
# long line where every start's paths run to its end (also with look-aheads, and
# 2 MB long, and with an atomic run); then each one's peak resident memory, and how soon a search told to stop at its first progress call returns.
#   bash bench/grep.sh [OLD_BENCH_GREP]   also times an earlier build's bench_grep, once per row
# The real-text part comes first: the program itself, unattended, on one file
# of system headers and documentation and on the header tree, against ripgrep
# on one thread mapping the file and reading it, and on all cores
# (bench/make_real_text.sh); ONLY=real runs that part alone.
set -euo pipefail
cd "$(dirname "$0")/.."

bash bench/make_real_text.sh
RBUILD=${RBUILD:-build/release}
cmake -S . -B $RBUILD -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRAWLEX_BUILD_TESTS=OFF >/dev/null
cmake --build $RBUILD --target trawlex >/dev/null
PROG=$PWD/$RBUILD/mainwindow/trawlex
R=$PWD/bench/data/real
ROUT=$PWD/bench/out
mkdir -p "$ROUT/uhome"
chmod 700 "$ROUT/uhome"
# The unattended run: no display, settings of its own, the row count as exit status.
real_env=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$ROUT/uhome" XDG_DATA_HOME="$ROUT/uhome"
  XDG_CONFIG_HOME="$ROUT/uhome" XDG_RUNTIME_DIR="$ROUT/uhome")
# name | our options ("-case" unless case-blind) | expression | rg options | where | our file mask
REAL=(
  "plain word, no match|-case|Wanderhorn||$R/big|real.txt"
  "class and rare literal, no match|-case|[a-z]+zzqx||$R/big|real.txt"
  "counted repeat, no match|-case|[0-9]{5}[a-z]{7}Q||$R/big|real.txt"
  "match near the end|-case|Wanderhaus||$R/big|real.txt"
  "case-blind, no match||wanderhorn|-i|$R/big|real.txt"
  "mail address|-case|\\w+@\\w+\\.com||$R/big|real.txt"
  "no literal, no match|-case|[a-z]+[0-9]{9}[A-Z]{4}||$R/big|real.txt"
  "UTF-16 file|-case|Wanderhaus||$R|utf16.txt"
  "header tree, word|-case|Wanderhorn|-g '*.h'|/usr/include|*.h"
  "header tree, class and literal|-case|[a-z]+_MAX_ITEMS||/usr/include|*.h"
)
rargs=()
for row in "${REAL[@]}"; do
  IFS='|' read -r name ours pattern peer where mask <<<"$row"
  q=$(printf '%q' "$pattern")
  csv="$ROUT/real-$(echo "$name" | tr -c 'a-z0-9' '-').csv"
  cmd="${real_env[*]} $PROG -path $where -fname '$mask' -regex $q $ours -export $csv -exportcols 1 -noheader -exit"
  rargs+=(-n "$name: trawlex" "$cmd")
  target=$where/$mask
  if [[ $where == /usr/include ]]; then
    # Pinned to one processor, the program searches with one worker.
    rargs+=(-n "$name: trawlex, one worker" "taskset -c 0 $cmd")
    peer="-uuu -g '*.h' $peer"
    target=$where
  fi
  rargs+=(-n "$name: rg -l -j1 --mmap" "rg -l -j1 --mmap $peer $q $target")
  rargs+=(-n "$name: rg -l -j1 --no-mmap" "rg -l -j1 --no-mmap $peer $q $target")
  rargs+=(-n "$name: rg -l" "rg -l $peer $q $target")
  bash -c "$cmd" || true
  echo "check $name: trawlex $(iconv -f UTF-16 -t UTF-8 "$csv" | grep -c . || true)" \
    "rg $(eval "rg -l $peer $q $target" | wc -l)"
done
hyperfine --ignore-failure --output=pipe --warmup 2 --runs 10 --export-markdown bench/out/grep-real.md "${rargs[@]}"
[[ ${ONLY:-} == real ]] && exit 0
bash bench/make_text.sh
BUILD=${BUILD:-build/bench}
cmake -S . -B $BUILD -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRAWLEX_BUILD_TESTS=OFF -DTRAWLEX_BUILD_TOOLS=ON >/dev/null
cmake --build $BUILD --target bench_grep >/dev/null
BIN=$BUILD/bench/bench_grep
OLD=${1:-}
D=bench/data/text
F=$D/large.txt
T=$D/tree
# 64 MiB of the large file as UTF-16 LE with a byte-order mark, the word near its end.
U=$D/utf16.txt
if [[ ! -f $U ]]; then
  python3 - "$F" "$U" <<'PY'
import sys
src, dst = sys.argv[1], sys.argv[2]
with open(src, "rb") as f:
    f.seek(-64 * 1024 * 1024, 2)
    data = f.read().decode("utf-8")
with open(dst, "wb") as f:
    f.write(b"\xff\xfe" + data.encode("utf-16-le"))
PY
fi
# One line of 52 KB ending in CR LF and a digit: every start's paths of "\N+\d" run to the line's end.
L=$D/line52k.txt
[[ -f $L ]] || python3 -c "import sys; open(sys.argv[1], 'w', newline='').write('ab' * 26000 + '\r\n1')" "$L"
# The same shape 2 MB long.
L2=$D/line2m.txt
[[ -f $L2 ]] || python3 -c "import sys; open(sys.argv[1], 'w', newline='').write('ab' * 1000000 + '\r\n1')" "$L2"
# 16 MB of blank CR LF lines after an "x": blocks end inside them only past 256 KiB, and each is read once.
K=$D/blank16m.txt
[[ -f $K ]] || python3 -c "import sys; open(sys.argv[1], 'w', newline='').write('x' + '\r\n' * (8 << 20) + 'y')" "$K"
# One short line: what start-up costs (loading the libraries, compiling the expression).
S=$D/oneline.txt
[[ -f $S ]] || printf 'say hello to the world\n' >"$S"
mkdir -p bench/out

# name | our options | pattern | peer options | file [| the peers' pattern, where it differs]
ROWS=(
  "word|-e|Wanderhaus||$F"
  "literal inside|-e|[a-z]+\\sWanderhaus||$F"
  "literal, no match|-e|\\w+ne{2}dle||$F"
  "no literal|-e|[a-z]+[0-9]||$F"
  "suffix and word end|-e|[a-z]+ing\\b||$F"
  "mail address|-e|\\w+@\\w+\\.com||$F"
  "long gap, no match|-e|the[^#]*zzzq||$F"
  "case-blind beyond ASCII|-i -e|w[aä]nderh[aä]us|-i|$F"
  "look-behind|-e|(?<=Wander)haus|-P|$F"
  "UTF-16 file|-e|Wanderhaus||$U"
  "tree|-e|Wanderhaus||$T"
  "extended syntax|-e|(?x)[a-z]+ing\\b|-P|$F"
  "not a line end|-e|\\N+\\d|-P|$F"
  "back reference|-e|(Wander)haus\\s+\\w+\\s+\\1|-P|$F"
  "doubled word|-e|\\b(\\w+)\\s+\\1\\b|-P|$F"
  "UTF-16 file, no match, deep|-d -e|Wanderhorn||$U"
  "UTF-16 file, no literal, deep|-d -e|[a-z]+[0-9]||$U"
  "start-up, one short line|-e|hel+o||$S"
  "one 52 KB line|-e|\\N+\\d|-P|$L"
  "look-ahead first, one 52 KB line|-e|(?=a)\\N+\\d|-P|$L"
  "look-ahead last, one 52 KB line|-e|\\N+(?=\\d)|-P|$L"
  "negative look-ahead, one 52 KB line|-e|\\N+(?!b)\\d|-P|$L"
  "look-ahead last, one 2 MB line|-e|\\N+(?=\\d)|-P|$L2"
  "16 MB of blank CR LF lines|-e|x$||$K"
  # The peers' "$" holds at every line's end, so they stop at the first line; none reads on to the
  # text's end as ours must (rg -U -P with "(?-m)" gives up: "match limit exceeded"; the next row
  # asks it with "\z", which it follows to the end).
  "look-ahead to the end over 16 MB of blank lines|-e|x(?=\\s*$)|-P|$K"
  "look-ahead to the end over 16 MB, whole file|-e|x(?=\\s*$)|-U -P|$K|(?-m)x(?=\\s*\\z)"
  "atomic run, one 52 KB line|-e|(?>\\N+)\\d|-P|$L"
  "atomic run, one 2 MB line|-e|(?>\\N+)\\d|-P|$L2"
)

args=()
for row in "${ROWS[@]}"; do
  IFS='|' read -r name ours pattern peer file peerpattern <<<"$row"
  peerpattern=${peerpattern:-$pattern}
  q=$(printf '%q' "$pattern")
  args+=(-n "$name: trawlex" "$BIN $ours $q $file")
  q=$(printf '%q' "$peerpattern")
  args+=(-n "$name: rg -l -j1" "rg -l -j1 $peer $q $file")
  args+=(-n "$name: ugrep -l -J1" "ugrep -rl -J1 $peer $q $file")
  if [[ "$name" != UTF-16* ]]; then
    args+=(-n "$name: grep -l" "grep -rlE ${peer/-P/} $q $file")
    [[ "$peer" == *-P ]] && args[${#args[@]}-1]="grep -rlP $q $file"
  fi
  echo "check $name: trawlex $($BIN $ours "$pattern" $file) rg $(rg -l -j1 $peer "$peerpattern" $file | wc -l)"
done
hyperfine --ignore-failure --output=pipe --warmup 1 --runs 5 --export-markdown bench/out/grep.md "${args[@]}"

if [[ -n "$OLD" ]]; then
  old=()
  for row in "${ROWS[@]}"; do
    IFS='|' read -r name ours pattern peer file _ <<<"$row"
    old+=(-n "$name: earlier build" "$OLD $ours $(printf '%q' "$pattern") $file")
  done
  hyperfine --ignore-failure --output=pipe --runs 1 --export-markdown bench/out/grep-earlier.md "${old[@]}"
fi

# How soon a search told to stop returns, on a 30 KB one-word file where one
# block's matcher runs long (each start position runs to the end of the word);
# without the first pass (-p), which would rule the file out at once.
W=$D/word30k.txt
[[ -f $W ]] || python3 -c "import sys; open(sys.argv[1], 'w').write('q' * 30000 + '-1')" "$W"
STOPX='(?x)(?:[a-m]|[h-z])+\d'
hyperfine --ignore-failure --output=pipe --warmup 1 --runs 5 --export-markdown bench/out/grep-stop.md \
  -n "stop at the first progress call" "$BIN -p -s -e '$STOPX' $W" \
  -n "search to the end" "$BIN -p -e '$STOPX' $W" \
  -n "with the first pass" "$BIN -e '$STOPX' $W" \
  -n "rg -l -j1" "rg -l -j1 '$STOPX' $W"

for cmd in "$BIN -e Wanderhaus $F" "$BIN -e [a-z]+[0-9] $F" "$BIN -e Wanderhaus $U" "$BIN -e Wanderhaus $T" \
  "rg -l -j1 Wanderhaus $F" "ugrep -l -J1 Wanderhaus $F" "grep -l Wanderhaus $F"; do
  rss=$( { /usr/bin/time -v $cmd | cat >/dev/null; } 2>&1 | awk -F': ' '/Maximum resident/ {print $2}')
  echo "peak RSS ${rss} KiB: $cmd"
done

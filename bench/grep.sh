#!/usr/bin/env bash
# Times the content search against grep, ripgrep and ugrep (each on one thread)
# on the text data of make_text.sh: a plain word, the same word case-blind and
# a regular expression, on the 256 MiB file (the word once, 2 MiB before the
# end; and a word that never occurs) and on the tree of 20,000 small files;
# then reports each one's peak resident memory.
set -euo pipefail
cd "$(dirname "$0")/.."
bash bench/make_text.sh
BUILD=build/bench
cmake -S . -B $BUILD -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRAWLEX_BUILD_TESTS=OFF >/dev/null
cmake --build $BUILD --target bench_grep >/dev/null
BIN=$BUILD/bench/bench_grep
F=bench/data/text/large.txt
T=bench/data/text/tree
RE='Wander(haus|horn)\b'
mkdir -p bench/out

run() { # name, then one "label=command" per tool
  local name=$1; shift
  local args=()
  for pair in "$@"; do args+=(-n "${pair%%=*}" "${pair#*=}"); done
  hyperfine --ignore-failure --output=pipe --warmup 2 --runs 10 --export-markdown "bench/out/grep-$name.md" "${args[@]}"
}

echo "checks:"
echo "  trawlex: $($BIN Wanderhaus $F) / $($BIN -i wanderhaus $F) / $($BIN -e "$RE" $F) / $($BIN Wanderhorn $F)"
echo "  tree:    $($BIN Wanderhaus $T) / $($BIN -i wanderhaus $T) / $($BIN -e "$RE" $T)"
echo "  rg tree: $(rg -l -j1 Wanderhaus $T | wc -l) / $(rg -l -j1 -i wanderhaus $T | wc -l) / $(rg -l -j1 "$RE" $T | wc -l)"

run large-word \
  "trawlex=$BIN Wanderhaus $F" "trawlex, plain DFA=$BIN -p Wanderhaus $F" \
  "grep -c=grep -c Wanderhaus $F" "rg -c -j1=rg -c -j1 Wanderhaus $F" "ugrep -c -J1=ugrep -c -J1 Wanderhaus $F"
run large-caseblind \
  "trawlex=$BIN -i wanderhaus $F" "trawlex, plain DFA=$BIN -p -i wanderhaus $F" \
  "grep -c -i=grep -c -i wanderhaus $F" "rg -c -j1 -i=rg -c -j1 -i wanderhaus $F" \
  "ugrep -c -J1 -i=ugrep -c -J1 -i wanderhaus $F"
run large-regex \
  "trawlex=$BIN -e '$RE' $F" "trawlex, plain DFA=$BIN -p -e '$RE' $F" \
  "grep -c -E=grep -c -E '$RE' $F" "rg -c -j1=rg -c -j1 '$RE' $F" "ugrep -c -J1=ugrep -c -J1 '$RE' $F"
run large-absent \
  "trawlex=$BIN Wanderhorn $F" "trawlex -i=$BIN -i wanderhorn $F" "trawlex, deep search=$BIN -d Wanderhorn $F" \
  "grep -c=grep -c Wanderhorn $F" "rg -c -j1=rg -c -j1 Wanderhorn $F" "rg -c -j1 -i=rg -c -j1 -i wanderhorn $F" \
  "ugrep -c -J1=ugrep -c -J1 Wanderhorn $F"
run tree \
  "trawlex=$BIN Wanderhaus $T" "trawlex -i=$BIN -i wanderhaus $T" "trawlex regex=$BIN -e '$RE' $T" \
  "grep -rl=grep -rl Wanderhaus $T" "grep -rl -i=grep -rl -i wanderhaus $T" "grep -rlE regex=grep -rlE '$RE' $T" \
  "rg -l -j1=rg -l -j1 Wanderhaus $T" "rg -l -j1 -i=rg -l -j1 -i wanderhaus $T" "rg -l -j1 regex=rg -l -j1 '$RE' $T" \
  "ugrep -rl -J1=ugrep -rl -J1 Wanderhaus $T" "ugrep -rl -J1 -i=ugrep -rl -J1 -i wanderhaus $T" \
  "ugrep -rl -J1 regex=ugrep -rl -J1 '$RE' $T"

for cmd in "$BIN Wanderhaus $F" "$BIN -i wanderhaus $F" "$BIN -e $RE $F" "$BIN Wanderhaus $T" \
  "grep -c Wanderhaus $F" "rg -c -j1 Wanderhaus $F" "ugrep -c -J1 Wanderhaus $F" "rg -l -j1 Wanderhaus $T"; do
  rss=$( { /usr/bin/time -v $cmd | cat >/dev/null; } 2>&1 | awk -F': ' '/Maximum resident/ {print $2}')
  echo "peak RSS ${rss} KiB: $cmd"
done

#!/usr/bin/env bash
# Times a complete duplicates-only search (SHA-256 and MD5) against jdupes
# (and rmlint where installed) in one hyperfine run per tree, after checking
# that ours and jdupes find the same sets of equal files, that every hash
# shown is the file's (sha256sum, md5sum), and that the search needs no more
# than 64 open descriptors; then reports each one's peak open descriptors and
# peak resident memory (per file). Lastly hashes one 1 GiB file against
# sha256sum, md5sum and openssl.
# Trees (bench/make_dupes.sh): small, real (a home folder of realistic sizes),
# usr (a copy of /usr/include and /usr/share/doc), many (200,000 small files
# of few sizes, a sixth empty), million (the same with 1,000,000 files),
# lastbyte (equal-sized files that differ only in their last byte).
# Usage: bash bench/dupes.sh [TREE]... [--no-big]   (default: every tree)
# RUNS sets hyperfine's runs (default 5; 3 for the million tree).
set -euo pipefail
cd "$(dirname "$0")/.."
SHAPES=()
BIG=yes
for arg in "$@"; do
  case $arg in
    --no-big) BIG=no ;;
    *) SHAPES+=("$arg") ;;
  esac
done
((${#SHAPES[@]})) || SHAPES=(small real usr many million lastbyte)
export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER-ccache}
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRAWLEX_BUILD_TESTS=OFF \
  -DTRAWLEX_BUILD_TOOLS=ON >/dev/null
cmake --build build/release -j4 --target bench_dupes bench_hash >/dev/null
DUPES=build/release/bench/bench_dupes
HASH=build/release/bench/bench_hash
mkdir -p bench/out
RMLINT=$(command -v rmlint || true)

# One line per set of equal files: its names, sorted, tab-separated; the
# lines sorted. Input: sets separated by empty lines (jdupes, rmlint), or
# with --hashed our "HASH NAME" lines.
SETS_PY='
import sys
sets, cur, hashed = {}, [], sys.argv[1:2] == ["--hashed"]
# The hashes of nothing (MD5, SHA-256): left out with --no-empty.
empty = {b"D41D8CD98F00B204E9800998ECF8427E", b"E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"}
for line in sys.stdin.buffer.read().split(b"\n"):
    if hashed:
        if line:
            h, _, name = line.partition(b" ")
            if not (sys.argv[2:] == ["--no-empty"] and h in empty):
                sets.setdefault(h, []).append(name)
    elif line:
        cur.append(line)
    elif cur:
        sets[len(sets)] = cur
        cur = []
if cur:
    sets[len(sets)] = cur
out = sorted(b"\t".join(sorted(names)) for names in sets.values())
sys.stdout.buffer.write(b"".join(line + b"\n" for line in out))
'
norm_sets() { python3 -c "$SETS_PY"; }
our_sets() { python3 -c "$SETS_PY" --hashed "${@:2}" <"$1"; }
# Peak open descriptors (sampled every few milliseconds) and peak resident
# memory of one run; prints "FDS KIB".
peaks() {
  local out
  out=$(mktemp)
  /usr/bin/time -v -o "$out" "$@" >/dev/null 2>&1 &
  local tpid=$! pid="" fds=0 tick
  # Sampled without starting a process per sample: a glob, and a wait on a
  # pipe that never delivers.
  exec {tick}<> <(:)
  while kill -0 "$tpid" 2>/dev/null; do
    [[ -z $pid ]] && pid=$(pgrep -P "$tpid" | head -1 || true)
    if [[ -n $pid ]]; then
      local f=(/proc/"$pid"/fd/*)
      [[ -e ${f[0]} ]] && ((${#f[@]} > fds)) && fds=${#f[@]}
    fi
    read -rt 0.005 -u "$tick" || true
  done
  exec {tick}<&-
  wait "$tpid"
  echo "$fds $(awk -F': ' '/Maximum resident/ {print $2}' "$out")"
  rm -f "$out"
}

for shape in "${SHAPES[@]}"; do
  TREE=bench/data/dupes-$shape
  [[ $shape == small ]] && TREE=bench/data/dupes
  bash bench/make_dupes.sh "$TREE" "$shape"
  TREE=$(realpath "$TREE")
  out=bench/out/dupes-$shape
  files=$(find "$TREE" -type f | wc -l)
  echo "== $shape tree: $files files ($(find "$TREE" -type f -empty | wc -l) empty), $(du -sh "$TREE" | cut -f1)"
  # The checks below, and hyperfine's warm-up run, bring the tree into the
  # page cache for every tool alike.

  # Ours, with 64 descriptors at most: every hash is the whole file's, and
  # nothing was left unread.
  for hash in sha256 md5; do
    if ! (ulimit -n 64 && $DUPES "$TREE" $hash >"$out-trawlex-$hash.txt" 2>"$out-trawlex-$hash.err"); then
      echo "bench_dupes failed:"; tail -5 "$out-trawlex-$hash.err"; exit 1
    fi
    if grep -q 'could not be read' "$out-trawlex-$hash.err"; then
      echo "FILES LEFT UNREAD:"; grep -m5 'could not be read' "$out-trawlex-$hash.err"; exit 1
    fi
    sum=${hash}sum
    cut -d' ' -f2- "$out-trawlex-$hash.txt" | xargs -r -d '\n' $sum |
      awk '{ print toupper($1) " " substr($0, index($0, " ") + 2) }' | LC_ALL=C sort >"$out-$sum.txt"
    if ! LC_ALL=C sort "$out-trawlex-$hash.txt" | cmp -s - "$out-$sum.txt"; then
      echo "HASHES DIFFER from $sum"; exit 1
    fi
  done
  our_sets "$out-trawlex-sha256.txt" >"$out-trawlex.sets"
  our_sets "$out-trawlex-md5.txt" | cmp -s - "$out-trawlex.sets" || { echo "MD5 AND SHA-256 SETS DIFFER"; exit 1; }
  # Hard links and empty files are duplicates in our rows: -H -z. jdupes
  # compares every empty file with every other one, which takes hours on
  # the million tree: there its sets without -z are compared with ours
  # without the empty files.
  if [[ $shape == million ]]; then
    jdupes -q -r -H "$TREE" | norm_sets >"$out-jdupes.sets"
    our_sets "$out-trawlex-sha256.txt" --no-empty >"$out-trawlex.sets"
  else
    jdupes -q -r -H -z "$TREE" | norm_sets >"$out-jdupes.sets"
  fi
  tools=(jdupes)
  if [[ -n $RMLINT && $shape != million ]]; then
    rmlint -T df -o fdupes:stdout "$TREE" | norm_sets >"$out-rmlint.sets"
    tools+=(rmlint)
  fi
  for tool in "${tools[@]}"; do
    if cmp -s "$out-trawlex.sets" "$out-$tool.sets"; then
      echo "same sets as $tool: $(wc -l <"$out-trawlex.sets") sets of $(tr '\t' '\n' <"$out-trawlex.sets" | wc -l) files"
    else
      echo "SETS DIFFER from $tool:"; diff "$out-trawlex.sets" "$out-$tool.sets" | head -10; exit 1
    fi
  done

  runs=(-n "trawlex SHA-256" "$DUPES $TREE sha256"
        -n "trawlex MD5" "$DUPES $TREE md5"
        -n "jdupes -r" "jdupes -q -r $TREE")
  [[ $shape != million ]] && runs+=(-n "jdupes -r -H -z" "jdupes -q -r -H -z $TREE")
  [[ -n $RMLINT && $shape != million ]] && runs+=(-n "rmlint" "rmlint -T df -o fdupes:stdout $TREE")
  n=${RUNS:-$([[ $shape == million ]] && echo 3 || echo 5)}
  hyperfine --warmup 1 --runs "$n" --export-json "$out.json" --export-markdown "$out.md" "${runs[@]}"
  for cmd in "$DUPES $TREE sha256" "$DUPES $TREE md5" "jdupes -q -r $TREE"; do
    read -r fds rss < <(peaks $cmd)
    echo "peak: $fds descriptors, $rss KiB ($(awk -v r="$rss" -v f="$files" 'BEGIN { printf "%.0f", r * 1024 / f }') B per file): $cmd"
  done
done

[[ $BIG == yes ]] || exit 0
# One 1 GiB file.
BIG=bench/data/onegib.bin
if [[ ! -f $BIG ]]; then
  head -c 1073741824 /dev/urandom >$BIG
fi
for pair in "sha256 sha256sum" "md5 md5sum"; do
  set -- $pair
  if [[ "$($HASH $BIG $1 | cut -d' ' -f1)" != "$($2 $BIG | cut -d' ' -f1)" ]]; then
    echo "HASH DIFFERS from $2"
    exit 1
  fi
done
cat $BIG >/dev/null
hyperfine --warmup 1 --runs 5 --export-markdown bench/out/hash.md \
  -n "trawlex SHA-256" "$HASH $BIG sha256" \
  -n "sha256sum" "sha256sum $BIG" \
  -n "openssl dgst -sha256" "openssl dgst -sha256 $BIG" \
  -n "trawlex MD5" "$HASH $BIG md5" \
  -n "md5sum" "md5sum $BIG"
for cmd in "$HASH $BIG sha256" "sha256sum $BIG" "openssl dgst -sha256 $BIG"; do
  rss=$( { /usr/bin/time -v $cmd >/dev/null; } 2>&1 | awk -F': ' '/Maximum resident/ {print $2}')
  echo "peak RSS ${rss} KiB: $cmd"
done

#!/usr/bin/env bash
# Times a complete duplicates-only search (SHA-256 and MD5) against jdupes
# and rmlint on two trees (bench/make_dupes.sh: many small files of few sizes,
# and a home folder of realistic sizes), after checking that all find the same
# set of duplicate files and that every hash shown is the file's; then hashes
# one 1 GiB file against sha256sum, md5sum and openssl, and reports each
# one's peak resident memory.
# Usage: bash bench/dupes.sh [small|real]...     (default: both trees)
set -euo pipefail
cd "$(dirname "$0")/.."
SHAPES=("$@")
((${#SHAPES[@]})) || SHAPES=(small real)
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRAWLEX_BUILD_TESTS=OFF -DTRAWLEX_BUILD_TOOLS=ON >/dev/null
cmake --build build/bench --target bench_dupes bench_hash >/dev/null
DUPES=build/bench/bench/bench_dupes
HASH=build/bench/bench/bench_hash
mkdir -p bench/out

for shape in "${SHAPES[@]}"; do
  case $shape in
    small) TREE=bench/data/dupes ;;
    real) TREE=bench/data/dupes-real ;;
    *) echo "unknown tree: $shape (small or real)" >&2; exit 2 ;;
  esac
  bash bench/make_dupes.sh "$TREE" "$shape"
  TREE=$(realpath "$TREE")
  out=bench/out/dupes-$shape
  echo "== $shape tree: $(find "$TREE" -type f | wc -l) files, $(du -sh "$TREE" | cut -f1)"

  # The sets of duplicate files: ours, jdupes with hard links as duplicates
  # (as our rows show them), rmlint (which counts them so by default).
  for hash in sha256 md5; do
    $DUPES "$TREE" $hash >"$out-trawlex-$hash.txt"
    sum=${hash}sum
    # Every hash shown is the hash of the whole file.
    cut -d' ' -f2- "$out-trawlex-$hash.txt" | xargs -d '\n' $sum |
      awk '{ print toupper($1) " " $2 }' | sort >"$out-$sum.txt"
    if ! sort "$out-trawlex-$hash.txt" | cmp -s - "$out-$sum.txt"; then
      echo "HASHES DIFFER from $sum"
      exit 1
    fi
  done
  cut -d' ' -f2- "$out-trawlex-sha256.txt" | sort >"$out-trawlex.txt"
  cut -d' ' -f2- "$out-trawlex-md5.txt" | sort | cmp -s - "$out-trawlex.txt" ||
    { echo "MD5 AND SHA-256 SETS DIFFER"; exit 1; }
  jdupes -r -H "$TREE" | grep -v '^$' | sort >"$out-jdupes.txt"
  tools=(jdupes)
  if [[ $shape == small ]]; then
    rmlint -T df -o fdupes:stdout "$TREE" | grep -v '^$' | sort >"$out-rmlint.txt"
    tools+=(rmlint)
  fi
  for tool in "${tools[@]}"; do
    if cmp -s "$out-trawlex.txt" "$out-$tool.txt"; then
      echo "same duplicate set as $tool: $(wc -l <"$out-trawlex.txt") files"
    else
      echo "DUPLICATE SETS DIFFER from $tool:"
      diff "$out-trawlex.txt" "$out-$tool.txt" | head -20
      exit 1
    fi
  done

  # Warm the page cache for every tool alike.
  find "$TREE" -type f -exec cat {} + >/dev/null
  runs=(-n "trawlex SHA-256" "$DUPES $TREE sha256"
        -n "trawlex MD5" "$DUPES $TREE md5"
        -n "jdupes -r" "jdupes -r $TREE"
        -n "jdupes -r -H" "jdupes -r -H $TREE")
  [[ $shape == small ]] && runs+=(-n "rmlint" "rmlint -T df -o fdupes:stdout $TREE")
  hyperfine --warmup 1 --runs 5 --export-markdown "bench/out/dupes-$shape.md" "${runs[@]}"
  for cmd in "$DUPES $TREE sha256" "$DUPES $TREE md5" "jdupes -r $TREE"; do
    rss=$( { /usr/bin/time -v $cmd >/dev/null; } 2>&1 | awk -F': ' '/Maximum resident/ {print $2}')
    echo "peak RSS ${rss} KiB: $cmd"
  done
done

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

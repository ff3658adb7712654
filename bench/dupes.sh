#!/usr/bin/env bash
# Times a complete duplicates-only search (SHA-256) on the duplicates tree
# against jdupes and rmlint, after checking that all three find the same set
# of duplicate files; then hashes one 1 GiB file against sha256sum, md5sum
# and openssl, and reports each one's peak resident memory.
# Usage: bash bench/dupes.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash bench/make_dupes.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRAWLEX_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench --target bench_dupes bench_hash >/dev/null
TREE=$(realpath bench/data/dupes)
DUPES=build/bench/bench/bench_dupes
HASH=build/bench/bench/bench_hash
mkdir -p bench/out

# The sets of duplicate files: ours, jdupes with hard links as duplicates
# (as our rows show them), rmlint (which counts them so by default).
$DUPES $TREE >bench/out/dupes-trawlex-hashes.txt
cut -d' ' -f2- bench/out/dupes-trawlex-hashes.txt | sort >bench/out/dupes-trawlex.txt
# Every hash shown is the SHA-256 of the whole file.
cut -d' ' -f2- bench/out/dupes-trawlex-hashes.txt | xargs -d '\n' sha256sum |
  awk '{ print toupper($1) " " $2 }' | sort >bench/out/dupes-sha256sum.txt
if ! sort bench/out/dupes-trawlex-hashes.txt | cmp -s - bench/out/dupes-sha256sum.txt; then
  echo "HASHES DIFFER from sha256sum"
  exit 1
fi
jdupes -r -H $TREE | grep -v '^$' | sort >bench/out/dupes-jdupes.txt
rmlint -T df -o fdupes:stdout $TREE | grep -v '^$' | sort >bench/out/dupes-rmlint.txt
for tool in jdupes rmlint; do
  if cmp -s bench/out/dupes-trawlex.txt bench/out/dupes-$tool.txt; then
    echo "same duplicate set as $tool: $(wc -l <bench/out/dupes-trawlex.txt) files"
  else
    echo "DUPLICATE SETS DIFFER from $tool:"
    diff bench/out/dupes-trawlex.txt bench/out/dupes-$tool.txt | head -20
    exit 1
  fi
done

# Warm the page cache for every tool alike.
cat $(find $TREE -type f) >/dev/null
hyperfine --warmup 1 --runs 5 --export-markdown bench/out/dupes.md \
  -n "trawlex SHA-256" "$DUPES $TREE sha256" \
  -n "trawlex MD5" "$DUPES $TREE md5" \
  -n "jdupes -r" "jdupes -r $TREE" \
  -n "jdupes -r -H" "jdupes -r -H $TREE" \
  -n "rmlint" "rmlint -T df -o fdupes:stdout $TREE"
for cmd in "$DUPES $TREE sha256" "jdupes -r $TREE" "rmlint -T df -o fdupes:stdout $TREE"; do
  rss=$( { /usr/bin/time -v $cmd >/dev/null; } 2>&1 | awk -F': ' '/Maximum resident/ {print $2}')
  echo "peak RSS ${rss} KiB: $cmd"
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

#!/usr/bin/env bash
# Times the volume snapshot search against the folder walk of the same tree
# and against find, in one hyperfine run per case, then the library's memory
# per record. Cases: a name mask (the walk reads only names; the snapshot
# lists names from the folder blocks and reads the records of the matches
# only), a minimum size and a latest modification date (the walk reads every
# file's details; the snapshot reads the record tables in one pass), and the
# same on a cold cache: the image is mounted afresh with its pages dropped from
# the host's cache (or, without a loop mount, the whole page cache is dropped
# where the machine lets us). The ext4 image is loop-mounted read-only
# when the machine allows it (root); otherwise the walk and find run over the
# source tree and the snapshot reads the image file.
set -euo pipefail
cd "$(dirname "$0")/.."
bash bench/make_volume.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRAWLEX_BUILD_TESTS=OFF -DTRAWLEX_BUILD_TOOLS=ON >/dev/null
cmake --build build/bench --target bench_volume tvx >/dev/null
DATA=$(pwd)/bench/data/volume
MNT=$DATA/mnt
mkdir -p "$MNT" bench/out
BIN=build/bench/bench/bench_volume
DATE=$(date -d yesterday +%F) # no file is older: the date bound rejects every file
cold=""
if mountpoint -q "$MNT" || mount -o loop,ro "$DATA/volume.img" "$MNT" 2>/dev/null; then
  echo "image mounted at $MNT"
  TREE=$MNT/
  IMAGE=()
  VOLUME=$MNT
  # Only the image's pages leave the cache: other work on the machine keeps its own.
  drop="import os; fd = os.open('$DATA/volume.img', os.O_RDONLY); os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)"
  cold="umount $MNT && python3 -c \"$drop\" && mount -o loop,ro $DATA/volume.img $MNT"
  echo "cold runs mount the image afresh, its pages dropped from the cache"
  trap 'umount "$MNT"' EXIT
else
  echo "no loop mount here: the walk reads the source tree, the snapshot the image file"
  TREE=$DATA/tree/
  IMAGE=(--image "$DATA/volume.img")
  VOLUME=$DATA/volume.img
  if sync && (echo 3 >/proc/sys/vm/drop_caches) 2>/dev/null; then
    cold="sync && echo 3 >/proc/sys/vm/drop_caches"
    echo "cold runs drop the page cache"
  fi
fi
declare -A ARGS=([name]="'*.pdf'" [size]="'*' --min-size 2000" [date]="'*' --max-mdate $DATE")
declare -A FIND=([name]="-name '*.pdf'" [size]="-size +1999c" [date]="-newermt 2000-01-01 ! -newermt $DATE")
for case in name size date; do
  hyperfine --warmup 1 --runs 5 --export-markdown bench/out/volume-$case.md \
    -n snapshot "$BIN snapshot $TREE ${ARGS[$case]} ${IMAGE[*]}" \
    -n walk "$BIN walk $TREE ${ARGS[$case]}" \
    -n find "find $TREE ${FIND[$case]} -printf '%s %T@ %p\n' >/dev/null"
done
if [[ -n "$cold" ]]; then
  for case in name size date; do
    hyperfine --runs 3 --prepare "$cold" --export-markdown bench/out/volume-$case-cold.md \
      -n snapshot "$BIN snapshot $TREE ${ARGS[$case]} ${IMAGE[*]}" \
      -n walk "$BIN walk $TREE ${ARGS[$case]}" \
      -n find "find $TREE ${FIND[$case]} -printf '%s %T@ %p\n' >/dev/null"
  done
fi
$BIN memory "$VOLUME"
$BIN memory "$VOLUME" --names-only
for case in name size; do
  for mode in snapshot walk; do
    rss=$( { eval /usr/bin/time -v $BIN $mode $TREE ${ARGS[$case]} ${IMAGE[*]} >/dev/null; } 2>&1 |
      awk -F': ' '/Maximum resident/ {print $2}')
    echo "peak RSS ${rss} KiB: $mode, $case"
  done
done

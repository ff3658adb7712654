#!/usr/bin/env bash
# Times the volume snapshot search against the folder walk of the same tree
# and against find, in one hyperfine run per case, then the library's memory
# per record. Cases: a name mask (the walk reads only names), a minimum size
# (the walk reads every file's details), and the minimum size again on a
# freshly mounted volume (no cached metadata). The ext4 image is loop-mounted
# read-only when the machine allows it (root); otherwise the walk and find run
# over the source tree and the snapshot reads the image file.
set -euo pipefail
cd "$(dirname "$0")/.."
bash bench/make_volume.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRAWLEX_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench --target bench_volume tvx >/dev/null
DATA=$(pwd)/bench/data/volume
MNT=$DATA/mnt
mkdir -p "$MNT" bench/out
BIN=build/bench/bench/bench_volume
remount=""
if mountpoint -q "$MNT" || mount -o loop,ro "$DATA/volume.img" "$MNT" 2>/dev/null; then
  echo "image mounted at $MNT"
  TREE=$MNT
  IMAGE=()
  VOLUME=$MNT
  remount="umount $MNT && mount -o loop,ro $DATA/volume.img $MNT"
  trap 'umount "$MNT"' EXIT
else
  echo "no loop mount here: the walk reads the source tree, the snapshot the image file"
  TREE=$DATA/tree
  IMAGE=(--image "$DATA/volume.img")
  VOLUME=$DATA/volume.img
fi
hyperfine --warmup 1 --runs 5 --export-markdown bench/out/volume-name.md \
  -n snapshot "$BIN snapshot $TREE '*.pdf' ${IMAGE[*]}" \
  -n walk "$BIN walk $TREE '*.pdf'" \
  -n find "find $TREE -name '*.pdf' -printf '%s %T@ %p\n' >/dev/null"
hyperfine --warmup 1 --runs 5 --export-markdown bench/out/volume-size.md \
  -n snapshot "$BIN snapshot $TREE '*' --min-size 2000 ${IMAGE[*]}" \
  -n walk "$BIN walk $TREE '*' --min-size 2000" \
  -n find "find $TREE -size +1999c -printf '%s %T@ %p\n' >/dev/null"
if [[ -n "$remount" ]]; then
  hyperfine --runs 3 --prepare "$remount" --export-markdown bench/out/volume-fresh.md \
    -n snapshot "$BIN snapshot $TREE '*' --min-size 2000" \
    -n walk "$BIN walk $TREE '*' --min-size 2000" \
    -n find "find $TREE -size +1999c -printf '%s %T@ %p\n' >/dev/null"
fi
$BIN memory "$VOLUME"
for mode in snapshot walk; do
  rss=$( { /usr/bin/time -v $BIN $mode $TREE '*' --min-size 2000 ${IMAGE[*]} >/dev/null; } 2>&1 |
    awk -F': ' '/Maximum resident/ {print $2}')
  echo "peak RSS ${rss} KiB: $mode, minimum size"
done

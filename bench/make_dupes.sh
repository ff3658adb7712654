#!/usr/bin/env bash
# Makes the duplicates benchmark tree, the same every time (fixed seed):
# 20,000 files in nested folders, drawn from few sizes so that most files
# share their size with others; among them true copies, hard links, files
# that differ from another only in their last byte or only in their first,
# and some files of several MiB. Usage:
#   bash bench/make_dupes.sh [DIR]      (default bench/data/dupes)
# An existing complete tree is kept.
set -euo pipefail
cd "$(dirname "$0")"
DIR=${1:-data/dupes}
if [[ -f "$DIR/.complete" ]]; then
  echo "tree exists: $DIR" >&2
  exit 0
fi
rm -rf "$DIR"
mkdir -p "$DIR"
python3 - "$DIR" <<'PY'
import os, random, sys
root = sys.argv[1]
rnd = random.Random(20261213)
small = [1024, 4096, 10000, 65536, 100000, 250000]
large = [3 << 20, 8 << 20]
made = []  # (path, content) of files that can be copied or varied
count = 0
def folder(i):
    d = os.path.join(root, "d%02d" % (i % 40), "e%d" % (i % 7))
    os.makedirs(d, exist_ok=True)
    return d
while count < 20000:
    path = os.path.join(folder(count), "f%05d.bin" % count)
    r = rnd.random()
    if made and r < 0.15:            # a true copy
        content = rnd.choice(made)[1]
    elif made and r < 0.25:          # differs only in the last byte
        base = rnd.choice(made)[1]
        content = base[:-1] + bytes([base[-1] ^ 1])
    elif made and r < 0.30:          # differs only in the first byte
        base = rnd.choice(made)[1]
        content = bytes([base[0] ^ 1]) + base[1:]
    elif made and r < 0.35:          # a hard link to an earlier file
        os.link(rnd.choice(made)[0], path)
        count += 1
        continue
    else:
        size = rnd.choice(large) if rnd.random() < 0.01 else rnd.choice(small)
        content = rnd.randbytes(size)
    with open(path, "wb") as f:
        f.write(content)
    if len(content) < (1 << 20) or rnd.random() < 0.3:
        made.append((path, content))
    count += 1
PY
touch "$DIR/.complete"
du -sh "$DIR" >&2

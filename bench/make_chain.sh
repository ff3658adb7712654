#!/usr/bin/env bash
# Makes the deep-chain benchmark tree: one chain of folders, 3,000 levels deep
# by default (paths of about 33,000 bytes, far past the system's path limit),
# with one small file on every level. Usage:
#   bash bench/make_chain.sh [DIR] [DEPTH]      (default bench/data/chain 3000)
# An existing complete tree is kept.
set -euo pipefail
cd "$(dirname "$0")"
DIR=${1:-data/chain}
DEPTH=${2:-3000}
if [[ -f "$DIR/.complete" ]]; then
  echo "chain exists: $DIR" >&2
  exit 0
fi
rm -rf "$DIR"
mkdir -p "$DIR"
python3 - "$DIR" "$DEPTH" <<'PY'
import os, sys
root, depth = sys.argv[1], int(sys.argv[2])
fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
for level in range(depth):
    with open(os.open("file.txt", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd), "wb") as f:
        f.write(b"x" * (level % 100))
    name = "level%05d" % level
    os.mkdir(name, dir_fd=fd)
    sub = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
    os.close(fd)
    fd = sub
os.close(fd)
print("%d levels in %s" % (depth, root))
PY
touch "$DIR/.complete"

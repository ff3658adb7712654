#!/usr/bin/env bash
# Makes the benchmark tree: nested folders with files of mixed sizes and names,
# 200,000 entries or more, the same every time (fixed seed). Usage:
#   bash bench/make_tree.sh [DIR]      (default bench/data/tree)
# An existing complete tree is kept.
set -euo pipefail
cd "$(dirname "$0")"
DIR=${1:-data/tree}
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
exts = [".txt", ".cpp", ".h", ".jpg", ".png", ".mp3", ".pdf", ".docx", ".log", ".dat", "", ".tar.gz", ".JPG"]
words = ["report", "photo", "Budget", "readme", "data", "notes", "song", "backup", "image", "draft",
         "Invoice", "summary", "test", "main", "config", "archive", "video", "plan", "ÄÖÜ-umlaut", "space name"]
entries = 0
def make(folder, depth):
    global entries
    nfiles = rnd.randint(20, 60)
    for i in range(nfiles):
        name = "%s_%d%s" % (rnd.choice(words), rnd.randint(0, 99999), rnd.choice(exts))
        path = os.path.join(folder, name)
        if os.path.exists(path):
            continue
        r = rnd.random()
        size = 0 if r < 0.1 else rnd.randint(1, 512) if r < 0.7 else rnd.randint(513, 16384)
        with open(path, "wb") as f:
            f.write(b"x" * size)
        entries += 1
    if depth < 6:
        for i in range(rnd.randint(2, 5) if depth < 4 else rnd.randint(0, 3)):
            sub = os.path.join(folder, "%s %d" % (rnd.choice(words), i))
            os.makedirs(sub, exist_ok=True)
            entries += 1
            make(sub, depth + 1)
while entries < 200000:
    top = os.path.join(root, "top%03d" % (entries // 1000))
    os.makedirs(top, exist_ok=True)
    entries += 1
    make(top, 1)
print("%d entries in %s" % (entries, root))
PY
touch "$DIR/.complete"

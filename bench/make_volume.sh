#!/usr/bin/env bash
# Makes the volume benchmark's data once: a tree of 1,000,000 files or more in
# 20,000 folders (fixed seed; most files empty, as the walk and the snapshot
# read only names and metadata) and an ext4 image made from it. Usage:
#   bash bench/make_volume.sh [DIR]      (default bench/data/volume)
# Leaves DIR/tree and DIR/volume.img; an existing complete pair is kept.
set -euo pipefail
cd "$(dirname "$0")"
DIR=${1:-data/volume}
if [[ -f "$DIR/.complete" ]]; then
  echo "volume data exists: $DIR" >&2
  exit 0
fi
rm -rf "$DIR"
mkdir -p "$DIR/tree"
python3 - "$DIR/tree" <<'PY'
import os, random, sys
root = sys.argv[1]
rnd = random.Random(20261213)
exts = [".txt", ".cpp", ".h", ".jpg", ".png", ".mp3", ".pdf", ".docx", ".log", ".dat", "", ".tar.gz"]
words = ["report", "photo", "Budget", "readme", "data", "notes", "song", "backup", "image", "draft",
         "Invoice", "summary", "test", "main", "config", "archive", "video", "plan", "ÄÖÜ-umlaut", "space name"]
files = folders = 0
for top in range(100):
    for mid in range(200):
        folder = os.path.join(root, "top%03d" % top, "%s %03d" % (rnd.choice(words), mid))
        os.makedirs(folder, exist_ok=True)
        folders += 1
        for i in range(51):
            name = "%s_%d_%d%s" % (rnd.choice(words), i, rnd.randint(0, 99999), rnd.choice(exts))
            with open(os.path.join(folder, name), "wb") as f:
                if rnd.random() < 0.05:
                    f.write(b"x" * rnd.randint(1, 3000))
            files += 1
print("%d files in %d folders in %s" % (files, folders, root))
PY
# 1.1 M inodes, 4 KiB blocks, no lazy tables: a volume as a running system has it.
/usr/sbin/mke2fs -q -F -t ext4 -N 1100000 -E lazy_itable_init=0,root_owner=0:0 -d "$DIR/tree" "$DIR/volume.img" 3G
touch "$DIR/.complete"

#!/usr/bin/env bash
# Makes an NTFS image for the volume library's memory figures once: 102,000
# files in 2,000 folders named as in make_volume.sh (fixed seed; 5 % of the
# files with 1 to 3,000 bytes), written through libntfs-3g by the tests'
# helper (no mount needed; it mounts the image once per file, so this takes
# minutes). Usage:
#   bash bench/make_ntfs_volume.sh HELPER [DIR]   (default DIR bench/data/ntfs)
# HELPER is the built tvx_ntfs_populate. Leaves DIR/volume.img.
set -euo pipefail
HELPER=$(realpath "$1")
cd "$(dirname "$0")"
DIR=${2:-data/ntfs}
if [[ -f "$DIR/.complete" ]]; then
  echo "NTFS data exists: $DIR" >&2
  exit 0
fi
rm -rf "$DIR"
mkdir -p "$DIR"
truncate -s 2G "$DIR/volume.img"
/usr/sbin/mkntfs -q -F -f "$DIR/volume.img"
python3 - <<'PY' | "$HELPER" "$DIR/volume.img"
import random
rnd = random.Random(20261213)
exts = [".txt", ".cpp", ".h", ".jpg", ".png", ".mp3", ".pdf", ".docx", ".log", ".dat", "", ".tar.gz"]
words = ["report", "photo", "Budget", "readme", "data", "notes", "song", "backup", "image", "draft",
         "Invoice", "summary", "test", "main", "config", "archive", "video", "plan", "ÄÖÜ-umlaut", "space_name"]
for top in range(10):
    print("mkdir top%03d" % top)
    for mid in range(200):
        folder = "top%03d/%s_%03d" % (top, rnd.choice(words), mid)
        print("mkdir " + folder)
        for i in range(51):
            name = "%s_%d_%d%s" % (rnd.choice(words), i, rnd.randint(0, 99999), rnd.choice(exts))
            size = rnd.randint(1, 3000) if rnd.random() < 0.05 else 0
            print("file %s/%s %d" % (folder, name, size))
PY
touch "$DIR/.complete"

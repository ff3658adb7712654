#!/usr/bin/env bash
# Makes a duplicates benchmark tree, the same every time (fixed seeds).
# Usage:
#   bash bench/make_dupes.sh [DIR] [small|real]     (default: bench/data/dupes, small)
# small: 20,000 files in nested folders, drawn from few sizes so that most
#   files share their size with others; among them true copies, hard links,
#   files that differ from another only in their last byte or only in their
#   first, and some files of several MiB.
# real (default DIR bench/data/dupes-real): about 8,000 files, 3.7 GiB, sized
#   like a home folder: many small documents and sources, medium images,
#   photos and songs of a few MiB, some videos of tens of MiB. About a third
#   are duplicates: single copies, whole folders backed up twice, a few files
#   kept three or more times; some files share their size with others or
#   differ from a copy in their first or last byte only; a few hard links.
# many (default DIR bench/data/dupes-many): 200,000 files of a handful of
#   small sizes, 15 % of them empty, in folders of 1,000: a fifth are copies
#   of an earlier file, a tenth differ from one only in the last byte.
# million (default DIR bench/data/dupes-million): the same with 1,000,000 files.
# lastbyte (default DIR bench/data/dupes-lastbyte): 20,000 files of 64 KiB that
#   share their first 65,535 bytes in groups of 200 and differ in the last
#   one, except for one file in ten, which repeats an earlier last byte.
# usr (default DIR bench/data/dupes-usr): a copy of /usr/include and
#   /usr/share/doc, a real tree.
# An existing complete tree is kept.
set -euo pipefail
SHAPE=${2:-small}
DIR=${1:+$(realpath -m "$1")}
cd "$(dirname "$0")"
case "$SHAPE" in
  small) DIR=${DIR:-data/dupes} ;;
  real) DIR=${DIR:-data/dupes-real} ;;
  many) DIR=${DIR:-data/dupes-many} ;;
  million) DIR=${DIR:-data/dupes-million} ;;
  lastbyte) DIR=${DIR:-data/dupes-lastbyte} ;;
  usr) DIR=${DIR:-data/dupes-usr} ;;
  *) echo "unknown tree shape: $SHAPE (small, real, many, million, lastbyte or usr)" >&2; exit 2 ;;
esac
if [[ -f "$DIR/.complete" ]]; then
  echo "tree exists: $DIR" >&2
  exit 0
fi
rm -rf "$DIR"
mkdir -p "$DIR"
if [[ $SHAPE == many || $SHAPE == million ]]; then
python3 - "$DIR" "$([[ $SHAPE == many ]] && echo 200000 || echo 1000000)" <<'PY'
import os, random, sys
root, total = sys.argv[1], int(sys.argv[2])
rnd = random.Random(20261215)
sizes = [100, 512, 1000, 2500, 4096, 6000]
made = []  # contents that can be copied or varied (a bounded sample)
for i in range(total):
    if i % 1000 == 0:
        d = os.path.join(root, "d%02d" % (i // 50000), "e%03d" % (i // 1000 % 50))
        os.makedirs(d, exist_ok=True)
    r = rnd.random()
    if r < 0.15:
        content = b""
    elif made and r < 0.35:          # a copy
        content = rnd.choice(made)
    elif made and r < 0.45:          # differs only in the last byte
        base = rnd.choice(made)
        content = base[:-1] + bytes([base[-1] ^ 1])
    else:
        content = rnd.randbytes(rnd.choice(sizes))
        if len(made) < 20000:
            made.append(content)
        else:
            made[rnd.randrange(len(made))] = content
    fd = os.open(os.path.join(d, "f%07d" % i), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
    os.write(fd, content)
    os.close(fd)
PY
elif [[ $SHAPE == lastbyte ]]; then
python3 - "$DIR" <<'PY'
import os, random, sys
root = sys.argv[1]
rnd = random.Random(20261216)
for g in range(100):
    d = os.path.join(root, "g%03d" % g)
    os.makedirs(d)
    body = rnd.randbytes((64 << 10) - 1)
    for j in range(200):
        last = j if j % 10 or j == 0 else j - rnd.randrange(1, 10)
        with open(os.path.join(d, "f%03d" % j), "wb") as f:
            f.write(body + bytes([last]))
PY
elif [[ $SHAPE == usr ]]; then
  mkdir -p "$DIR/include" "$DIR/doc"
  cp -a /usr/include/. "$DIR/include/"
  cp -a /usr/share/doc/. "$DIR/doc/"
elif [[ $SHAPE == small ]]; then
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
else
python3 - "$DIR" <<'PY'
import math, os, random, shutil, sys
root = sys.argv[1]
rnd = random.Random(20261214)
KiB, MiB = 1 << 10, 1 << 20
# (share of the original files, folder, extension, smallest and largest size;
# sizes are spread evenly on a log scale)
kinds = [
    (0.56, "src", ".c", 200, 64 * KiB),
    (0.16, "Documents", ".pdf", 4 * KiB, 1 * MiB),
    (0.17, "Pictures/web", ".png", 64 * KiB, 1 * MiB),
    (0.06, "Pictures/camera", ".jpg", 1 * MiB, 5 * MiB),
    (0.047, "Music", ".mp3", 2 * MiB, 6 * MiB),
    (0.003, "Videos", ".mp4", 20 * MiB, 80 * MiB),
]
def pick_kind():
    r = rnd.random()
    for kind in kinds:
        r -= kind[0]
        if r < 0:
            return kind
    return kinds[0]
def size_of(kind):
    lo, hi = math.log(kind[3]), math.log(kind[4])
    return int(math.exp(rnd.uniform(lo, hi)))
def new_path(folder, ext):
    d = os.path.join(root, folder, "set%02d" % rnd.randrange(24))
    os.makedirs(d, exist_ok=True)
    while True:
        p = os.path.join(d, "%s%05d%s" % (os.path.basename(folder)[:3], rnd.randrange(100000), ext))
        if not os.path.exists(p):
            return p
def write(path, content):
    with open(path, "wb") as f:
        f.write(content)
originals = []   # (path, size) of files with their own contents
files = 0
while files < 6300:
    kind = pick_kind()
    size = size_of(kind)
    if kind[1] == "src" and rnd.random() < 0.15:   # small files of common sizes
        size = rnd.choice([512, 1024, 2048, 4096, 8192])
    path = new_path(kind[1], kind[2])
    write(path, rnd.randbytes(size))
    originals.append((path, size))
    files += 1
# Variants: same size, different bytes only at one end (the prefilter's hard case).
for _ in range(200):
    path, size = rnd.choice(originals)
    with open(path, "rb") as f:
        content = bytearray(f.read())
    if rnd.random() < 0.5:
        content[-1] ^= 1
    else:
        content[0] ^= 1
    write(new_path("Backup/edited", os.path.splitext(path)[1]), bytes(content))
    files += 1
# Copies: single ones anywhere, a few files kept many times.
for _ in range(1250):
    path, size = rnd.choice(originals)
    copies = 1 if rnd.random() < 0.9 else rnd.randrange(2, 5)
    for _ in range(copies):
        shutil.copyfile(path, new_path("Downloads", os.path.splitext(path)[1]))
        files += 1
# Two folders backed up whole.
for folder in ("Pictures/camera/set03", "Music/set07"):
    src = os.path.join(root, folder)
    if os.path.isdir(src):
        shutil.copytree(src, os.path.join(root, "Backup", folder.replace("/", "-")))
        files += len(os.listdir(src))
# Hard links.
for _ in range(60):
    path, size = rnd.choice(originals)
    os.link(path, new_path("Links", os.path.splitext(path)[1]))
    files += 1
print("%d files" % files, file=sys.stderr)
PY
fi
touch "$DIR/.complete"
du -sh "$DIR" >&2

#!/usr/bin/env bash
# Makes the content-search data, the same every time (fixed seed):
#   bench/data/text/large.txt  one 256 MiB text file of words and lines, holding
#                              "Wanderhaus" once, about 2 MiB before its end
#                              ("Wanderhorn" never occurs)
#   bench/data/text/tree/      20,000 small text files (1 to 16 KiB) in 200
#                              folders; about one in 40 holds "Wanderhaus"
# Existing complete data is kept.
set -euo pipefail
cd "$(dirname "$0")"
DIR=data/text
if [[ -f "$DIR/.complete" ]]; then
  echo "text data exists: $DIR" >&2
  exit 0
fi
rm -rf "$DIR"
mkdir -p "$DIR/tree"
python3 - "$DIR" <<'PY'
import os, random, sys
root = sys.argv[1]
rnd = random.Random(20240611)
syll = ["an", "ber", "cor", "dan", "el", "fen", "gar", "hal", "in", "jor", "ka", "lin", "mor", "nes",
        "or", "pel", "quin", "ras", "sen", "tor", "ul", "ven", "wan", "xer", "yor", "zel", "haus", "der"]
words = []
for _ in range(3000):
    w = "".join(rnd.choice(syll) for _ in range(rnd.randint(1, 4)))
    if w.lower().startswith("wanderh"):
        continue
    words.append(w.capitalize() if rnd.random() < 0.15 else w)
words += ["the", "of", "and", "to", "in", "a", "is", "that", "for", "it"] * 40

def paragraph(nbytes):
    out, size = [], 0
    while size < nbytes:
        line = " ".join(rnd.choices(words, k=rnd.randint(6, 16))) + rnd.choice([".", ",", ";", ""]) + "\n"
        out.append(line)
        size += len(line)
    return "".join(out)

# 256 MiB: a few distinct 4 MiB chunks in a fixed random order, with the target
# written once near the end.
chunks = [paragraph(4 << 20).encode() for _ in range(6)]
target_at = (256 << 20) - (2 << 20)
with open(os.path.join(root, "large.txt"), "wb") as f:
    written = 0
    while written < (256 << 20):
        c = rnd.choice(chunks)
        if written <= target_at < written + len(c):
            cut = c.index(b"\n", target_at - written) + 1
            c = c[:cut] + b"the Wanderhaus of old\n" + c[cut:]
        f.write(c)
        written += len(c)

for d in range(200):
    folder = os.path.join(root, "tree", "dir%03d" % d)
    os.makedirs(folder)
    for i in range(100):
        text = paragraph(rnd.randint(1 << 10, 16 << 10))
        if rnd.random() < 0.025:
            at = rnd.randint(0, len(text))
            text = text[:at] + " Wanderhaus " + text[at:]
        with open(os.path.join(folder, "file%03d.txt" % i), "w") as f:
            f.write(text)
PY
touch "$DIR/.complete"
echo "text data made: $DIR" >&2

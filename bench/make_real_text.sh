#!/usr/bin/env bash
# Makes content-search data of real text from this machine (not generated
# words): the system headers and the plain-text documentation (gzipped pages
# unpacked), in path order, concatenated into one file of at least 256 MiB:
#   bench/data/real/big/real.txt   with "Wanderhaus" once, about 2 MiB before its end
#   bench/data/real/utf16.txt      its last 64 MiB as UTF-16 LE with a byte-order mark
# Existing complete data is kept. The header tree itself is /usr/include.
set -euo pipefail
cd "$(dirname "$0")"
DIR=data/real
if [[ -f "$DIR/.complete" ]]; then
  echo "real text exists: $DIR" >&2
  exit 0
fi
rm -rf "$DIR"
mkdir -p "$DIR/big"
python3 - "$DIR" <<'PY'
import gzip, os, sys
root = sys.argv[1]
def files(top, keep):
    for d, subdirs, names in sorted(os.walk(top)):
        subdirs.sort()
        for n in sorted(names):
            p = os.path.join(d, n)
            if os.path.isfile(p) and not os.path.islink(p) and keep(n):
                yield p
parts = []
for p in files("/usr/include", lambda n: n.endswith(".h")):
    parts.append(open(p, "rb").read())
for p in files("/usr/share/doc", lambda n: True):
    try:
        data = gzip.open(p).read() if p.endswith(".gz") else open(p, "rb").read()
    except (OSError, EOFError):
        continue
    if b"\0" not in data[:4096]:
        parts.append(data)
text = b"".join(parts)
while len(text) < (256 << 20):
    text += b"".join(parts)
assert b"Wanderhaus" not in text
at = text.index(b"\n", len(text) - (2 << 20)) + 1
text = text[:at] + b"the Wanderhaus of old\n" + text[at:]
with open(os.path.join(root, "big", "real.txt"), "wb") as f:
    f.write(text)
tail = text[-(64 << 20):].decode("utf-8", "replace")
with open(os.path.join(root, "utf16.txt"), "wb") as f:
    f.write(b"\xff\xfe" + tail.encode("utf-16-le"))
print("real text: %d MiB" % (len(text) >> 20), file=sys.stderr)
PY
touch "$DIR/.complete"

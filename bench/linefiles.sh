#!/usr/bin/env bash
# Time and peak memory of reading hostile line files: 64 MiB of line breaks
# (as lines, and as a saved search whose first list holds them all), 64 MiB
# of the shortest lines still read (16 bytes each, CR LF included; 17 in the
# saved search, whose fixed lines are shorter), and a
# saved search with 160,000 extensions in descending order (a sorted list).
# Usage: bash bench/linefiles.sh
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRAWLEX_BUILD_TESTS=OFF -DTRAWLEX_BUILD_TOOLS=ON >/dev/null
cmake --build build/bench --target bench_linefiles >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 - "$work" <<'PY'
import sys
w = sys.argv[1]
size = 64 * 1024 * 1024
open(w + "/breaks.txt", "wb").write(b"\n" * (size - 16))
head = [b"5"] + [b"0"] * 29
open(w + "/breaks.srch", "wb").write(b"\r\n".join(head + [b"::ShowFileKinds::"]) + b"\n" * (size - 200))
open(w + "/short.txt", "wb").write(b"abcdefghijklmn\r\n" * (size // 16 - 8))
open(w + "/short.srch", "wb").write(b"\r\n".join(head + [b"::ShowFileKinds::"]) + b"\r\n" + b"abcdefghijklmno\r\n" * ((size - 200) // 17))
exts = [b".e%06d" % i for i in range(160000, 0, -1)]
body = head + [b"::ShowFileKinds::", b"::DontShowFileKinds::", b"::ExtInc::"] + exts + [b"::ExtExc::"]
open(w + "/descending.srch", "wb").write(b"\r\n".join(body) + b"\r\n")
PY
export LC_ALL=C.UTF-8 TZ=Europe/Berlin
for run in "lines breaks.txt" "search breaks.srch" "lines short.txt" "search short.srch" "list short.txt" \
  "search descending.srch"; do
  set -- $run
  printf '%-8s %-16s (%s bytes): ' "$1" "$2" "$(stat -c %s "$work/$2")"
  /usr/bin/time -f '%e s, peak %M KiB' build/bench/bench/bench_linefiles "$1" "$work/$2" 2>&1 | tr '\n' ' ' || true
  echo
done

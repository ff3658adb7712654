#!/usr/bin/env bash
# Times reading the version resource of PE images whose section tables and
# resource directories are large (a small file must never cost long).
# Usage: bash bench/version.sh
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRAWLEX_BUILD_TESTS=OFF -DTRAWLEX_BUILD_TOOLS=ON >/dev/null
cmake --build build/bench --target bench_version >/dev/null
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
python3 bench/make_pe.py "$dir/plain.dll" 4 0
python3 bench/make_pe.py "$dir/s1000-t4095.dll" 1000 4095
python3 bench/make_pe.py "$dir/s65535-t4095.dll" 65535 4095
ls -l "$dir"
export LC_ALL=C.UTF-8 TZ=Europe/Berlin
for f in plain s1000-t4095 s65535-t4095; do
  build/bench/bench/bench_version "$dir/$f.dll"
done
hyperfine -N -w 2 -r 10 \
  "build/bench/bench/bench_version $dir/plain.dll" \
  "build/bench/bench/bench_version $dir/s1000-t4095.dll" \
  "build/bench/bench/bench_version $dir/s65535-t4095.dll"

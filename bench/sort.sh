#!/usr/bin/env bash
# Fills the result rows with one million generated rows, times the sorts and
# reports the memory per row, with the name order of the C locale (code
# units) and of a linguistic one. Usage: bash bench/sort.sh [ROWS] [LOCALE]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRAWLEX_BUILD_TESTS=OFF -DTRAWLEX_BUILD_TOOLS=ON >/dev/null
cmake --build build/bench --target bench_sort >/dev/null
ROWS="${1:-1000000}"
LOCALE="${2:-en_US}"
LC_ALL=C.UTF-8 TZ=Europe/Berlin build/bench/bench/bench_sort "$ROWS" C
echo
LC_ALL=C.UTF-8 TZ=Europe/Berlin build/bench/bench/bench_sort "$ROWS" "$LOCALE"

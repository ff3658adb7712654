#!/usr/bin/env bash
# Fills the result list with one million generated rows, times the sorts and
# reports the memory per row. Usage: bash bench/sort.sh [ROWS]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRAWLEX_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench --target bench_sort >/dev/null
LC_ALL=C.UTF-8 TZ=Europe/Berlin build/bench/bench/bench_sort "$@"

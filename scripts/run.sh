#!/usr/bin/env bash
# Installs the dependencies, builds the program (optimised) and starts it;
# arguments are passed through.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh >&2
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRAWLEX_BUILD_TESTS=OFF >&2
cmake --build build/release --target trawlex >&2
exec build/release/mainwindow/trawlex "$@"

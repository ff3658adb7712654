#!/usr/bin/env bash
# Installs the dependencies, builds the program (optimised) and starts it;
# arguments are passed through and relative names in them stay relative to
# the folder this is run from.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
(
  cd "$root"
  bash scripts/install-deps.sh >&2
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRAWLEX_BUILD_TESTS=OFF >&2
  cmake --build build/release --target trawlex >&2
)
exec "$root/build/release/mainwindow/trawlex" "$@"

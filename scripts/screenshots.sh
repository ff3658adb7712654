#!/usr/bin/env bash
# Pictures of every page of the search window in both layouts and of the main
# window, at scale 1 and 1.5, taken under a virtual X server:
#   scripts/screenshots.sh <folder> [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:?usage: scripts/screenshots.sh <folder> [build dir]}"
build="${2:-build/test}"
if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is missing: run scripts/install-deps.sh" >&2
  exit 1
fi
cmake --build "$build" --target search_window_shots
tool="$build/tests/search_window_shots"
mkdir -p "$out"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
# A 1366x768 laptop at scale 1 and a 1920x1080 one at 150 %: both are about
# 1280x720 logical pixels, which every window must fit.
for run in "1 1366x768" "1.5 1920x1080"; do
  read -r scale screen <<<"$run"
  QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" \
    xvfb-run -a -s "-screen 0 ${screen}x24 -dpi 96" "$tool" "$out" "scale$scale-"
done
ls "$out"

#!/usr/bin/env bash
# Pictures of every page of the search window in both layouts, of the main
# window, of the commands on result rows, of the main window's dialogs and of
# the tray menu, at scale 1 and 1.5, taken under a virtual X server:
#   scripts/screenshots.sh <folder> [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:?usage: scripts/screenshots.sh <folder> [build dir]}"
build="${2:-build/test}"
if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is missing: run scripts/install-deps.sh" >&2
  exit 1
fi
# The shot tools build only when asked for.
cmake -S . -B "$build" -DTRAWLEX_BUILD_TOOLS=ON >/dev/null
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
# The commands on result rows, on a small and a large screen.
cmake --build "$build" --target row_command_shots
rows="$build/tests/row_command_shots"
QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1 \
  xvfb-run -a -s "-screen 0 1366x768x24 -dpi 96" "$rows" "$out" "rows-1366x768-scale1-"
QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1.5 \
  xvfb-run -a -s "-screen 0 1920x1080x24 -dpi 96" "$rows" "$out" "rows-1920x1080-scale1.5-"
# The main window's dialogs, the help window and the tray icon's menu.
cmake --build "$build" --target dialog_shots
dialogs="$build/tests/dialog_shots"
for run in "1 1366x768" "1.5 1920x1080"; do
  read -r scale screen <<<"$run"
  QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" \
    xvfb-run -a -s "-screen 0 ${screen}x24 -dpi 96" "$dialogs" "$out" "dialogs-${screen}-scale$scale-" help/
done
ls "$out"

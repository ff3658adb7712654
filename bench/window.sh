#!/usr/bin/env bash
# Times the program with its window shown (on a virtual X server) against the
# same run without a display, in one hyperfine run each: a content search over
# the 20,000 small files of make_text.sh and one over the system's C headers
# in /usr/include (grep as the peer), a long one over all of /usr (ripgrep as
# the peer), and a folder walk that lists the 200,000 entries of make_tree.sh
# (find as the peer). The window must not cost more than a tenth on top of
# the run without a display.
#   bash bench/window.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash bench/make_text.sh
bash bench/make_tree.sh
BUILD=${BUILD:-build/bench}
cmake -S . -B $BUILD -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRAWLEX_BUILD_TESTS=OFF -DTRAWLEX_BUILD_TOOLS=ON >/dev/null
cmake --build $BUILD --target trawlex tvx >/dev/null
BIN=$(pwd)/$BUILD/mainwindow/trawlex
TEXT=$(pwd)/bench/data/text/tree/
TREE=$(pwd)/bench/data/tree/
mkdir -p bench/out

# A settings folder of its own, so the user's stay as they are.
HOMEDIR=$(mktemp -d)
mkdir -m 700 "$HOMEDIR/run"
# One virtual screen for every shown run: a display number nobody uses.
for n in $(seq 90 120); do
  [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] || { DISP=:$n; break; }
done
Xvfb "$DISP" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
XPID=$!
trap 'kill $XPID; rm -rf "$HOMEDIR"' EXIT
sleep 1

VARS="HOME=$HOMEDIR XDG_CONFIG_HOME=$HOMEDIR/.config XDG_DATA_HOME=$HOMEDIR/.local/share XDG_RUNTIME_DIR=$HOMEDIR/run"
SHOWN="env DISPLAY=$DISP QT_QPA_PLATFORM=xcb $VARS $BIN"
HIDDEN="env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $VARS $BIN"
# Both find the same rows (the exit status is their count, at most 254).
for run in "$SHOWN" "$HIDDEN"; do
  set +e
  $run -path "$TEXT" -search Wanderhaus -exit 2>/dev/null
  echo "content search rows (status): $? for ${run%% $BIN*}"
  set -e
done
# The exit status is the row count, so failures are expected and not errors.
hyperfine --ignore-failure --warmup 1 --runs 5 --export-markdown bench/out/window-grep.md \
  -n "content search, window shown" "$SHOWN -path $TEXT -search Wanderhaus -exit" \
  -n "content search, no display" "$HIDDEN -path $TEXT -search Wanderhaus -exit" \
  -n "grep -rl" "grep -rl Wanderhaus $TEXT"
hyperfine --ignore-failure --warmup 1 --runs 5 --export-markdown bench/out/window-include.md \
  -n "content search of /usr/include, window shown" "$SHOWN -path /usr/include/ -search deprecated -exit" \
  -n "content search of /usr/include, no display" "$HIDDEN -path /usr/include/ -search deprecated -exit" \
  -n "grep -ril" "grep -ril deprecated /usr/include/"
# A longer job: the 921 MiB of /usr/share on a Debian system.
hyperfine --ignore-failure --warmup 1 --runs 3 --export-markdown bench/out/window-share.md \
  -n "content search of /usr/share, window shown" "$SHOWN -path /usr/share/ -search deprecated -exit" \
  -n "content search of /usr/share, no display" "$HIDDEN -path /usr/share/ -search deprecated -exit" \
  -n "grep -ril" "grep -ril deprecated /usr/share/"
# The long job the goal is judged on: all of /usr (8.7 GiB on this Debian
# system) with an expression that has no literal and matches next to nothing,
# so every file is read and matched on every core for several seconds.
USRRE='[a-z]{6}[0-9]{4}[A-Z]{6}'
hyperfine --ignore-failure --warmup 1 --runs 5 --export-markdown bench/out/window-usr.md \
  -n "content search of /usr, window shown" "$SHOWN -path /usr/ -regex '$USRRE' -exit" \
  -n "content search of /usr, no display" "$HIDDEN -path /usr/ -regex '$USRRE' -exit" \
  -n "rg -l -uuu" "rg -l -uuu --no-messages '$USRRE' /usr/"
# What the window costs whatever the job: a search of an empty folder.
EMPTY=$HOMEDIR/empty
mkdir -p "$EMPTY"
hyperfine --ignore-failure --warmup 1 --runs 10 --export-markdown bench/out/window-start.md \
  -n "empty folder, window shown" "$SHOWN -path $EMPTY/ -exit" \
  -n "empty folder, no display" "$HIDDEN -path $EMPTY/ -exit"
hyperfine --ignore-failure --warmup 1 --runs 5 --export-markdown bench/out/window-walk.md \
  -n "walk of 200,000 rows, window shown" "$SHOWN -path $TREE -exit" \
  -n "walk of 200,000 rows, no display" "$HIDDEN -path $TREE -exit" \
  -n "find" "find $TREE -printf '%s %T@ %p\n' >/dev/null"

#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a number of seconds.
#   bash scripts/fuzz.sh [seconds per target] [target name ...]
# Names are those of fuzz/<Name>Fuzzer.cpp; none given runs them all. New inputs
# go to build/fuzz-corpus/<Name>/, crashes to build/fuzz-crashes/<Name>/; the
# seeds in fuzz/corpus/<Name>/ are only read.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
bash scripts/install-deps.sh --fuzz
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DTRAWLEX_FUZZ=ON -DTRAWLEX_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/fuzz

names=("$@")
if ((${#names[@]} == 0)); then
  for f in fuzz/*Fuzzer.cpp; do
    [[ -e "$f" ]] || continue
    n="$(basename "$f" .cpp)"
    names+=("${n%Fuzzer}")
  done
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LC_ALL=C.UTF-8 TZ=Europe/Berlin QT_QPA_PLATFORM=offscreen
status=0
for n in "${names[@]}"; do
  work="build/fuzz-corpus/$n"
  crashes="build/fuzz-crashes/$n"
  mkdir -p "$work" "$crashes" "fuzz/corpus/$n"
  echo "== fuzz_$n for ${seconds}s"
  if ! "build/fuzz/fuzz/fuzz_$n" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$crashes/" "$work" "fuzz/corpus/$n"; then
    echo "fuzz_$n found a failure; inputs in $crashes" >&2
    status=1
  fi
done
exit $status

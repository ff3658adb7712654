#!/usr/bin/env bash
# Builds the test programs whose code runs worker threads (the hash pass's
# read-ahead, the drive queries with their time limit, the folder walk's
# listings made ahead) with ThreadSanitizer and runs their tests. Usage: bash scripts/tsan.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
PROGRAMS=(search platform)
cmake -S . -B build/tsan -G Ninja -DTRAWLEX_TSAN=ON -DTRAWLEX_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/tsan --target "${PROGRAMS[@]/#/test_}" test_scanning
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp"
labels=$(IFS='|'; echo "^(${PROGRAMS[*]})\$")
ctest --test-dir build/tsan --output-on-failure -j"$(nproc)" -L "$labels"
# Of the scanning folder, the walk's suites.
ctest --test-dir build/tsan --output-on-failure -R '^scanning\.TreeScan'

#!/usr/bin/env bash
# Checks that no folder includes a header of a folder above it:
#   platform <- core <- scanning <- search <- scripting <- criteria <- mainwindow
# volume/ (the separately loaded library, plain C++) includes only itself and
# the header-only plain C++ helpers of platform/ listed in SHARED below, and
# the others include of it only its C interface, volume/UndelDLL.h.
# It also fails on a Qt test macro (QTRY_*, QCOMPARE, QVERIFY...) under tests/.
# Prints one line per offending include or macro and exits 1 when there is any.
# Usage: bash scripts/check-layering.sh [ROOT]     (default: the repository)
set -euo pipefail
ROOT=${1:-$(dirname "$0")/..}
cd "$ROOT"

folders=()
for folder in platform core scanning search scripting criteria mainwindow volume; do
  [[ -d $folder ]] && folders+=("$folder")
done
((${#folders[@]})) || { echo "layering: no source folders under $ROOT" >&2; exit 1; }

{ grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' \
    '^[[:space:]]*#[[:space:]]*include' "${folders[@]}" || true; } |
awk '
BEGIN {
  n = split("platform core scanning search scripting criteria mainwindow", layers, " ")
  for (i = 1; i <= n; i++) rank[layers[i]] = i
  # SHARED: header-only, without Qt, built into whatever includes them
  m = split("platform/FileNameUtf8.h platform/ScopeExit.h", plain, " ")
  for (i = 1; i <= m; i++) shared[plain[i]] = 1
  bad = 0
}
{
  # file:line:text
  file = $0; sub(/:.*/, "", file)
  rest = substr($0, length(file) + 2)
  line = rest; sub(/:.*/, "", line)
  text = substr(rest, length(line) + 2)
  if (!match(text, /[<"][^>"]*[>"]/)) next
  target = substr(text, RSTART + 1, RLENGTH - 2)
  folder = file; sub(/\/.*/, "", folder)
  where = file ":" line ": "
  if (target ~ /^\.\.\// || target ~ /\/\.\.\//) {
    print where "includes \"" target "\" by a relative path out of its folder"; bad = 1; next
  }
  if (index(target, "/") == 0) next  # a system header or one beside the file
  top = target; sub(/\/.*/, "", top)
  if (folder == "volume") {
    if ((top in rank) && !(target in shared)) {
      print where "volume/ includes \"" target "\"; the library stands alone"; bad = 1
    }
    next
  }
  if (top == "volume") {
    if (target != "volume/UndelDLL.h") {
      print where "includes \"" target "\"; only volume/UndelDLL.h is the library\047s interface"; bad = 1
    }
    next
  }
  if ((top in rank) && rank[top] > rank[folder]) {
    print where folder "/ includes \"" target "\" of " top "/, a folder above it"; bad = 1
  }
}
END { exit bad }
' >&2 && status=0 || status=$?
if ((status)); then
  echo "layering: where a lower folder needs a higher one, it declares an interface that the higher one implements" >&2
fi

# Qt's test macros report to Qt's test log, not to GoogleTest: inside a TEST a
# failing one only returns, and the test passes.
if [[ -d tests ]]; then
  macros=$(find tests -path tests/layering/tree -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0r grep -HnE '\bQ(TRY_[A-Z0-9_]+|COMPARE[A-Z0-9_]*|VERIFY[A-Z0-9_]*|FAIL|SKIP|EXPECT_FAIL)[[:space:]]*\(' || true)
  if [[ -n $macros ]]; then
    sed 's/$/  <- a Qt test macro/' <<<"$macros" >&2
    echo "layering: in a test, wait with ASSERT_TRUE(QTest::qWaitFor(...)) or ASSERT_TRUE(spy.wait(ms)) and assert with GoogleTest" >&2
    status=1
  fi
fi
((status)) && exit 1
echo "layering: no folder includes a folder above it; no Qt test macro in tests/"

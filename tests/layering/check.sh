#!/usr/bin/env bash
# The layering check on a small tree: it must fail and name exactly the
# includes of a folder above, of volume internals, out of volume/, and by a
# relative path out of the folder, and the Qt test macros under tests/.
set -euo pipefail
here=$(dirname "$0")
# The test with Qt's wait macros is written here, not kept in the repository,
# so that no file under tests/ holds one.
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cp -R "$here/tree/." "$tree/"
mkdir -p "$tree/tests"
m=Q
{
  echo '#include <gtest/gtest.h>'
  echo
  echo 'TEST(Wait, Shown) {'
  echo "    ${m}TRY_COMPARE(Shown(), true);"
  echo "    ${m}VERIFY2(Shown(), \"shown\");"
  echo '    ASSERT_TRUE(QTest::qWaitFor([] { return Shown(); }, 5000));'
  echo '}'
} >"$tree/tests/WaitTest.cpp"
if out=$(bash "$here/../../scripts/check-layering.sh" "$tree" 2>&1); then
  echo "the check passed a tree that breaks the layering:"
  echo "$out"
  exit 1
fi
found=$(grep -oE '^[A-Za-z/]+\.(h|cpp):[0-9]+' <<<"$out" | sort)
expected=$(sort <<'LIST'
core/Paths.cpp:3
core/Paths.cpp:5
search/Snapshot.h:3
search/Snapshot.h:4
scripting/engine/Run.cpp:3
tests/WaitTest.cpp:4
tests/WaitTest.cpp:5
volume/Ext.cpp:2
LIST
)
if [[ $found != "$expected" ]]; then
  echo "offending includes reported:"; echo "$found"
  echo "expected:"; echo "$expected"
  echo "full output:"; echo "$out"
  exit 1
fi

#!/usr/bin/env bash
# Checks that no folder includes a header of a folder above it:
#   platform <- core <- scanning <- search <- scripting <- criteria <- mainwindow
# volume/ (the separately loaded library, plain C++) includes only itself, and
# the others include of it only its C interface, volume/UndelDLL.h.
# Prints one line per offending include and exits 1 when there is any.
# Usage: bash scripts/check-layering.sh [ROOT]     (default: the repository)
set -euo pipefail
ROOT=${1:-$(dirname "$0")/..}
cd "$ROOT"

LAYERS=(platform core scanning search scripting criteria mainwindow)
declare -A RANK
for i in "${!LAYERS[@]}"; do RANK[${LAYERS[$i]}]=$i; done

bad=0
report() {
  echo "$1: $2" >&2
  bad=1
}
for folder in "${LAYERS[@]}" volume; do
  [[ -d $folder ]] || continue
  while IFS=: read -r file line text; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]*)[>"].*/\1/' <<<"$text")
    if [[ $target == ../* || $target == */../* ]]; then
      report "$file:$line" "includes \"$target\" by a relative path out of its folder"
      continue
    fi
    top=${target%%/*}
    [[ $top == "$target" ]] && continue   # a system header or one beside the file
    if [[ $folder == volume ]]; then
      [[ -n ${RANK[$top]+x} ]] && report "$file:$line" "volume/ includes \"$target\"; the library stands alone"
      continue
    fi
    if [[ $top == volume ]]; then
      [[ $target != volume/UndelDLL.h ]] && report "$file:$line" "includes \"$target\"; only volume/UndelDLL.h is the library's interface"
      continue
    fi
    if [[ -n ${RANK[$top]+x} ]] && ((RANK[$top] > RANK[$folder])); then
      report "$file:$line" "$folder/ includes \"$target\" of $top/, a folder above it"
    fi
  done < <(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' \
             '^[[:space:]]*#[[:space:]]*include' "$folder" || true)
done
if ((bad)); then
  echo "layering: where a lower folder needs a higher one, it declares an interface that the higher one implements" >&2
  exit 1
fi
echo "layering: no folder includes a folder above it"

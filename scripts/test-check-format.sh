#!/usr/bin/env bash
# The format check passes on the sources as they are and fails on each planted
# misformatted file, in a scratch copy of the tree.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fails=0
for d in Sources tests tools bench; do cp -r "$root/$d" "$scratch/$d"; done
cp "$root/.clang-format" "$scratch/"
check() { bash "$root/scripts/check-format.sh" "$scratch" >/dev/null; }

if ! check; then
  echo "FAIL: the check refuses the sources as they are"; fails=$((fails + 1))
fi

# file planted | content | what is wrong
cases=(
  'Sources/Core/CPlanted.h|int  f( int a ){return a;}|spacing and braces'
  'tests/Core/CPlantedTest.cpp|namespace ziq {\n\tint x;\n}|a tab and no namespace comment'
  'tools/planted.cpp|int g()\n{\n  return 1;\n}|a two-space indent'
  'bench/PlantedBench.c|int h(void) { return 1; }   // three spaces|the trailing comment'
)
for c in "${cases[@]}"; do
  IFS='|' read -r file content why <<<"$c"
  printf '%b\n' "$content" >"$scratch/$file"
  if check; then
    echo "FAIL: not caught: $why ($file)"; fails=$((fails + 1))
  fi
  rm -f "$scratch/$file"
done

# A formatted new file passes.
printf 'int g()\n{\n    return 1;\n}\n' >"$scratch/tools/planted.cpp"
if ! check; then
  echo "FAIL: a formatted file refused"; fails=$((fails + 1))
fi

# git blame passes over the reformatting commits with the ignore file: lines
# they changed are given to the commit before. Needs the clone's history.
blamed=$root/Sources/Audio/CAudioWrapper.cpp
ran=$(( ${#cases[@]} + 2 ))
if git -C "$root" rev-parse -q --verify HEAD >/dev/null 2>&1; then
  mapfile -t revs < <(grep -E '^[0-9a-f]{40}$' "$root/.git-blame-ignore-revs")
  for rev in "${revs[@]}"; do
    git -C "$root" cat-file -e "$rev^{commit}" 2>/dev/null || continue
    plain=$(git -C "$root" blame --porcelain -- "$blamed" | grep -c "^$rev ")
    ignored=$(git -C "$root" blame --porcelain --ignore-revs-file "$root/.git-blame-ignore-revs" -- "$blamed" |
      grep -c "^$rev ")
    [ "$plain" -gt 0 ] || continue  # later edits replaced every reformatted line
    ran=$((ran + 1))
    if [ "$ignored" -ne 0 ]; then
      echo "FAIL: blame still names $rev for $ignored lines"; fails=$((fails + 1))
    fi
  done
fi

echo "$(( ran - fails )) passed, $fails failed"
[ "$fails" -eq 0 ]

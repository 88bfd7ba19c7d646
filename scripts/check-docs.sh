#!/usr/bin/env bash
# Checks the newcomer's docs against the tree: every repository path they
# name exists, and every test command they give runs at least one test.
#   check-docs.sh BUILD-DIR
# The worked example of docs/adding-a-class.md (CMeter) names files that do
# not exist on purpose; they are skipped.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: check-docs.sh BUILD-DIR}
docs=("$root"/docs/*.md "$root/tests/README.md")
fails=0 checked=0

# Paths in backticks or links: Sources/..., tests/..., scripts/... and the like.
while IFS= read -r path; do
  case $path in *CMeter* | *'*'* | *'<'*) continue ;; esac
  path=${path%%:*}
  checked=$((checked + 1))
  # "CStyle.{h,cpp}" is checked as the files that start "CStyle.".
  if [[ $path == *. ]] && compgen -G "$root/$path*" >/dev/null; then continue; fi
  if [ ! -e "$root/$path" ]; then
    echo "FAIL: a doc names $path, which does not exist"; fails=$((fails + 1))
  fi
done < <(grep -ohE '`(Sources|tests|scripts|tools|bench|cmake|docs|Gfx)/[^` ]+`' "${docs[@]}" | tr -d '`' |
  sed -E 's/\{[^}]*\}//; s/[,;)]+$//' | sort -u)

# Test commands: "build/bin/NAME --gtest_filter='PATTERN'" in the build folder.
while IFS= read -r cmd; do
  exe=${cmd%% *}
  filter=$(sed -E "s/.*--gtest_filter='([^']+)'.*/\1/" <<<"$cmd")
  case $filter in *Meter*) continue ;; esac
  checked=$((checked + 1))
  bin=$build/bin/${exe#build/bin/}
  if [ ! -x "$bin" ]; then
    echo "FAIL: $exe is not built"; fails=$((fails + 1)); continue
  fi
  out=$("$bin" --gtest_filter="$filter" 2>&1)
  if [ $? -ne 0 ] || ! grep -qE '^\[  PASSED  \] [1-9]' <<<"$out"; then
    echo "FAIL: $cmd ran no passing test"; fails=$((fails + 1))
  fi
done < <(grep -ohE "build/bin/[a-z_]+ --gtest_filter='[^']+'" "${docs[@]}" | sort -u)

echo "$((checked - fails)) passed, $fails failed"
[ "$fails" -eq 0 ]

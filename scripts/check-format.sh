#!/usr/bin/env bash
# Fails when a C++ source under Sources, tests, tools or bench is not as
# clang-format (.clang-format) writes it; names each such file.
#   check-format.sh [ROOT]   (default: this clone)
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 2
if ! command -v clang-format >/dev/null; then
  echo "check-format: clang-format is not installed (scripts/deps.sh installs it)" >&2
  exit 2
fi
mapfile -d '' files < <(find Sources tests tools bench -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0)
[ ${#files[@]} -gt 0 ] || exit 0
# One clang-format per 64 files, as many at once as there are cores.
bad=$(printf '%s\0' "${files[@]}" |
  xargs -0 -P"$(nproc)" -n64 clang-format --dry-run --Werror 2>&1 |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$bad" ]; then
  echo "Not formatted (run: clang-format -i FILE):"
  printf '  %s\n' $bad
  exit 1
fi

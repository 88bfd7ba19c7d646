#!/usr/bin/env bash
# Builds the normal and the sanitizer configuration and runs the whole suite in both.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
status=0
run_config() {
  local dir=$1; shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  echo "== tests in $dir"
  (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 300) || status=1
}
run_config build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIQ_WERROR=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_config build-san -DCMAKE_BUILD_TYPE=Debug -DZIQ_SANITIZE=ON -DZIQ_WERROR=ON
exit $status

#!/usr/bin/env bash
# Builds the normal and the sanitizer configuration and runs the whole suite in
# both, then the tests of cross-thread code under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
# Object files are shared with every other clone on this machine (CI's fresh
# clone reuses a session's cache): paths are hashed relative to the clone.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
bash scripts/deps.sh
jobs=$(nproc)
status=0
failures=()
# CI shows only the end of the output: what failed is repeated there.
note_failure() {
  failures+=("$1")
  status=1
}
run_ctest() {
  local dir=$1; shift
  echo "== tests in $dir"
  if ! (cd "$dir" && "$@" ctest --output-on-failure -j"$jobs" --timeout 300); then
    local failed="$dir: ctest failed"
    if [ -s "$dir/Testing/Temporary/LastTestsFailed.log" ]; then
      failed+=": $(tr '\n' ' ' < "$dir/Testing/Temporary/LastTestsFailed.log")"
    fi
    note_failure "$failed"
  fi
}
bash scripts/check-includes.sh || note_failure "include check"
bash scripts/check-format.sh || note_failure "format check (clang-format -i the files named above)"
source scripts/configure.sh
run_config() {
  local dir=$1; shift
  ziq_configure "$dir" -DZIQ_BUILD_TESTS=ON "$@"
  cmake --build "$dir" -j"$jobs"
  run_ctest "$dir"
}
run_config build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIQ_WERROR=ON
# The sanitizer configuration's code under test at -O1: its tests run about a
# quarter faster for a tenth more compile time (assertions stay on; a test's
# own sources stay at -O0).
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_config build-san -DCMAKE_BUILD_TYPE=Debug -DZIQ_SANITIZE=ON -DZIQ_WERROR=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1"

# ThreadSanitizer (clang): only the libraries and the one test executable of
# cross-thread code are built. Any report fails the test that raised it; the
# out-of-memory test needs malloc to return null as it does without it.
tsan_dir=build-tsan
CC=clang CXX=clang++ ziq_configure "$tsan_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZIQ_TSAN=ON -DZIQ_POOLS_USE_SYSTEM_HEAP=ON -DZIQ_WERROR=ON
cmake --build "$tsan_dir" -j"$jobs" --target thread_tests
run_ctest "$tsan_dir" env TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1:allocator_may_return_null=1
if [ "$status" -ne 0 ]; then
  echo "== failed:"
  printf '  %s\n' "${failures[@]}"
fi
exit $status

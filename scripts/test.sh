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
bash scripts/check-includes.sh || status=1
source scripts/configure.sh
run_config() {
  local dir=$1; shift
  ziq_configure "$dir" -DZIQ_BUILD_TESTS=ON "$@"
  cmake --build "$dir" -j"$jobs"
  echo "== tests in $dir"
  (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 300) || status=1
}
run_config build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIQ_WERROR=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_config build-san -DCMAKE_BUILD_TYPE=Debug -DZIQ_SANITIZE=ON -DZIQ_WERROR=ON

# ThreadSanitizer (clang): only the libraries and the one test executable of
# cross-thread code are built. Any report fails the test that raised it; the
# out-of-memory test needs malloc to return null as it does without it.
tsan_dir=build-tsan
CC=clang CXX=clang++ ziq_configure "$tsan_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZIQ_TSAN=ON -DZIQ_POOLS_USE_SYSTEM_HEAP=ON -DZIQ_WERROR=ON
cmake --build "$tsan_dir" -j"$jobs" --target thread_tests
echo "== tests in $tsan_dir"
(cd "$tsan_dir" && TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1:allocator_may_return_null=1 \
  ctest --output-on-failure -j"$jobs" --timeout 300) || status=1
exit $status

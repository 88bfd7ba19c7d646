#!/usr/bin/env bash
# Builds the normal configuration with the product, the tools, the benchmarks
# and the tests that need optimised code (the end-to-end set), then the
# sanitizer configuration with the whole suite, then the tests of cross-thread
# code under ThreadSanitizer. tests/README.md says what runs where.
set -euo pipefail
cd "$(dirname "$0")/.."
# Object files are shared with every other clone on this machine (CI's fresh
# clone reuses a session's cache): paths are hashed relative to the clone.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# Each phase's start, wall clock and load, for docs/building.md's table.
phase() {
  echo "== phase $1: $(date -u +%H:%M:%S) $(date +%s) load $(cut -d' ' -f1-3 /proc/loadavg)"
}
phase packages
bash scripts/deps.sh
jobs=$(nproc)
status=0
failures=()
# CI shows only the end of the output: what failed is repeated there.
note_failure() {
  failures+=("$1")
  status=1
}
# The suite runs as on the machine of a musician who has used the plug-in:
# HOME and XDG_CONFIG_HOME point at a scratch folder holding a default
# preset, a mode preset, user banks and a 125 % interface scale (written by
# the product's own code, tests/Support/PlantSettings.cpp), which no test may
# see or change: every test process makes a folder of its own. Never the
# user's real folders; the compiler cache stays where it is.
planted=$(mktemp -d)
trap 'rm -rf "$planted"' EXIT
ccache_dir=$(ccache -k cache_dir 2>/dev/null || echo "$HOME/.cache/ccache")
plant_settings() {
  [ ! -s "$planted/items.md5" ] || return 0
  build/bin/ziq_plant_settings "$planted/home/.config" >/dev/null
  (cd "$planted" && find home -type f -exec md5sum {} + | sort -k2) >"$planted/items.md5"
  [ "$(wc -l <"$planted/items.md5")" -ge 4 ]
}
run_ctest() {
  local dir=$1; shift
  echo "== tests in $dir"
  plant_settings || { note_failure "cannot plant the user's settings for the tests"; return; }
  if ! (cd "$dir" && env HOME="$planted/home" XDG_CONFIG_HOME="$planted/home/.config" CCACHE_DIR="$ccache_dir" \
    "$@" ctest --output-on-failure -j"$jobs" --timeout 300); then
    local failed="$dir: ctest failed"
    if [ -s "$dir/Testing/Temporary/LastTestsFailed.log" ]; then
      failed+=": $(tr '\n' ' ' < "$dir/Testing/Temporary/LastTestsFailed.log")"
    fi
    # A shard of a whole executable failed: the GoogleTest cases it names.
    local cases
    cases=$(grep -ohE '^\[  FAILED  \] [^ ,]+\.[^ ,]+' "$dir/Testing/Temporary/LastTest.log" 2>/dev/null |
      cut -c14- | sort -u | tr '\n' ' ' || true)
    [ -z "$cases" ] || failed+="(cases: $cases)"
    note_failure "$failed"
  fi
}
bash scripts/check-includes.sh || note_failure "include check"
bash scripts/check-format.sh || note_failure "format check (clang-format -i the files named above)"
source scripts/configure.sh
run_config() {
  local dir=$1; shift
  phase "$dir-build"
  ziq_configure "$dir" -DZIQ_BUILD_TESTS=ON "$@"
  cmake --build "$dir" -j"$jobs"
  phase "$dir-tests"
  run_ctest "$dir"
}
# Unit tests run in the sanitizer configuration alone: here only what needs
# optimised code runs, and the benchmarks are compiled, not run.
run_config build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIQ_WERROR=ON -DZIQ_TEST_SET=end-to-end -DZIQ_BUILD_BENCH=ON
# The sanitizer configuration compiles with clang: it instruments the test
# sources in about half the time g++ takes, and most of this build is tests.
# The product itself is built by g++ above. A folder configured for another
# compiler is made anew (CMake would drop the options given with the change).
# Its code under test at -O1: its tests run about a quarter faster for a tenth
# more compile time (assertions stay on; a test's own sources stay at -O0).
if [ -f build-san/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++' build-san/CMakeCache.txt; then
  rm -rf build-san
fi
CC=clang CXX=clang++ ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_config build-san -DCMAKE_BUILD_TYPE=Debug -DZIQ_SANITIZE=ON -DZIQ_WERROR=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1"

# ThreadSanitizer (clang): only the libraries and the one test executable of
# cross-thread code are built. Any report fails the test that raised it; the
# out-of-memory test needs malloc to return null as it does without it.
# Here the libraries compile without their precompiled header, each source on
# its own includes (the other two configurations would hide a missing one).
tsan_dir=build-tsan
phase "$tsan_dir-build"
CC=clang CXX=clang++ ziq_configure "$tsan_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZIQ_TSAN=ON -DZIQ_POOLS_USE_SYSTEM_HEAP=ON -DZIQ_WERROR=ON -DZIQ_PCH_LIBS=OFF
cmake --build "$tsan_dir" -j"$jobs" --target thread_tests
phase "$tsan_dir-tests"
run_ctest "$tsan_dir" env TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1:allocator_may_return_null=1
phase end
# What the tests found planted is still there, unchanged, and nothing else.
if ! (cd "$planted" && md5sum --quiet -c items.md5) ||
  [ "$(cd "$planted" && find home -type f | wc -l)" -ne "$(wc -l <"$planted/items.md5")" ]; then
  note_failure "the tests changed the planted user folder: $(cd "$planted" && find home -type f | tr '\n' ' ')"
fi
if [ "$status" -ne 0 ]; then
  echo "== failed:"
  printf '  %s\n' "${failures[@]}"
fi
exit $status

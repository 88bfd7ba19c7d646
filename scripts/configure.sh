# Sourced by the build, test and install scripts: how they configure a build
# directory, so that build/ made by one is reused by the others as it is.
#   ziq_configure DIR [CMAKE-ARGS...]
# A new directory gets Ninja (it keeps both cores busy up to the last link);
# one configured before keeps the generator it has.
ziq_configure() {
  local dir=$1; shift
  local gen=()
  [ -f "$dir/CMakeCache.txt" ] || gen=(-G Ninja)
  # Options that add targets nobody runs here stay off, and the tests are the
  # whole set, whatever a cache says (scripts/test.sh asks for the others).
  # Line tables only: sanitizer reports and backtraces keep their files and
  # lines, and the builds take about a third less compiler time than with full
  # debug information (configure a directory of your own for a debugger).
  cmake -S . -B "$dir" "${gen[@]}" -DZIQ_BUILD_BENCH=OFF -DZIQ_BUILD_FUZZ=OFF -DZIQ_TEST_SET=all \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DCMAKE_C_FLAGS_DEBUG="-g1" "$@" >/dev/null
}
# The normal configuration in build/: the product, and with
# -DZIQ_BUILD_TESTS=ON the tests, from the same objects.
ziq_configure_normal() {
  ziq_configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIQ_WERROR=ON "$@"
}

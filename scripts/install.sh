#!/usr/bin/env bash
# Builds the plug-in module if needed and installs its bundle into the user's
# VST3 folder, ~/.vst3/Quendralux.vst3, where Linux hosts look for it; then
# says what it left behind: the list of installed files, and the compiler
# cache that ccache keeps outside the clone.
#   ZIQ_BUILD_DIR=DIR (default build) installs from another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
build=${ZIQ_BUILD_DIR:-build}
source scripts/configure.sh
[ -f "$build/CMakeCache.txt" ] || ziq_configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIQ_WERROR=ON \
  -DZIQ_BUILD_TESTS=OFF
cmake --build "$build" -j"$(nproc)" --target quendralux
cmake --install "$build"
echo "Installed the files listed in $build/install_manifest.txt; bash scripts/uninstall.sh removes them."
if command -v ccache >/dev/null; then
  echo "The build keeps a compiler cache in $(ccache -k cache_dir 2>/dev/null || echo "$HOME/.cache/ccache")" \
    "(ccache's folder, outside the clone; 'ccache -C' empties it)."
fi

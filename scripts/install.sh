#!/usr/bin/env bash
# Builds the plug-in module if needed and installs its bundle into the user's
# VST3 folder, ~/.vst3/Quendralux.vst3, where Linux hosts look for it.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
source scripts/configure.sh
[ -f build/CMakeCache.txt ] || ziq_configure_normal -DZIQ_BUILD_TESTS=OFF
cmake --build build -j"$(nproc)" --target quendralux
cmake --install build

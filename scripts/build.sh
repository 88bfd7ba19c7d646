#!/usr/bin/env bash
# Fresh machine: install what is needed, configure, build into build/ the
# libraries, the module, the tools and the demo input (no test executable:
# scripts/test.sh builds those, from the same objects), then run the main job:
# the synthesised demo input rendered through the plug-in module
# build/Quendralux.vst3. It installs nothing outside the clone
# (scripts/install.sh installs the bundle).
set -euo pipefail
cd "$(dirname "$0")/.."
# Object files are shared with every other clone on this machine (CI's fresh
# clone reuses a session's cache): paths are hashed relative to the clone.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
bash scripts/deps.sh
source scripts/configure.sh
ziq_configure_normal -DZIQ_BUILD_TESTS=OFF
cmake --build build -j"$(nproc)"
echo "Built into build/bin:"; ls build/bin

build/bin/quendralux-render build/demo-input.wav build/demo-reverb.wav
echo "quendralux-render: build/demo-input.wav rendered into build/demo-reverb.wav"

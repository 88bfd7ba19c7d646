#!/usr/bin/env bash
# Fresh machine: install what is needed, configure, build into build/, then run
# the main job: for now a round trip of a file through a compressed block with
# the data tool (the plug-in module itself is not built yet).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
echo "Built into build/bin:"; ls build/bin

work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
build/bin/ziqdata pack adat README.md "$work/readme.adat"
build/bin/ziqdata unpack "$work/readme.adat" "$work/readme.txt"
cmp README.md "$work/readme.txt" && echo "ziqdata: README.md round-trips through an \"adat\" block"

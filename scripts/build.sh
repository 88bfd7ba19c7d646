#!/usr/bin/env bash
# Fresh machine: install what is needed, configure and build into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
echo "Built into build/bin:"; ls build/bin

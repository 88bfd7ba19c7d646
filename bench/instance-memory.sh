#!/bin/bash
# What one instance holds after its set-up, by structure: runs
# quendralux-instances with two instances under gdb and counts the blocks the
# bundle's pools and kept lists hand out from the second instance's creation
# to the first host block, less those freed again (bench/instance-memory.py).
# Sizes are the bytes asked for; the pools' and kept lists' rounding and the
# arena's huge pages come on top. Takes a few minutes (every allocation
# stops in the debugger).
#
#   bench/instance-memory.sh [--build DIR] [--places N]
#
# --build   the build directory with quendralux-instances and the bundle
#           (default build-bench; its symbols name the callers)
# --places  also list the N largest call sites
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build-bench"
places=0
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$2; shift 2 ;;
    --places) places=$2; shift 2 ;;
    *) echo "usage: bench/instance-memory.sh [--build DIR] [--places N]" >&2; exit 1 ;;
    esac
done
command -v gdb >/dev/null || { echo "instance-memory.sh: gdb is needed" >&2; exit 1; }
gdb -q -batch -ex "set \$places = $places" -x "$here/bench/instance-memory.py" \
    --args "$build/bin/quendralux-instances" --module "$build/Quendralux.vst3" --count 2 --seconds 0.01 2>/dev/null |
    sed -n 's/^INSTANCE-MEMORY //p; s/^INSTANCE-PLACE //p'

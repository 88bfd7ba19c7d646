#!/bin/bash
# What one host block of one instance touches: the distinct cache lines and
# pages it reads and writes per block, by structure, outside the rings and in
# them, for the default program at 48 kHz with 128-frame blocks. Runs
# quendralux-instances --mark 1 under valgrind's lackey (every load and
# store, with the instruction that made it) and hands the trace to
# bench/block-touch.py, which cuts it at the tool's marks and names each line
# by the bundle's function that touches it first.
#
#   bench/block-touch.sh [--build DIR] [--blocks N] [--skip N] [--count N] [--rate HZ] [--frames N]
#
# --build   the build directory whose quendralux-instances and bundle are
#           traced (default build-bench; a build with line tables,
#           RelWithDebInfo, names inlined code no better, but its symbols
#           are the same)
# --blocks  host blocks traced (default 64) after --skip (default 512) left
#           out, which run the first blocks' one-time work: until every
#           ring has gone round once its blocks are still being filled
#           (CDSPModDelay::takeFilledBlock, about 440 lines a block over the
#           first 70), which a running instance no longer does
# --count   instances in the process (default 1); the figures are one
#           instance's per block, the marks cut between every instance's
#           blocks
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build-bench"
blocks=64
skip=512
count=1
rate=48000
frames=128
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build="$2"; shift ;;
    --blocks) blocks="$2"; shift ;;
    --skip) skip="$2"; shift ;;
    --rate) rate="$2"; shift ;;
    --frames) frames="$2"; shift ;;
    --count) count="$2"; shift ;;
    *) echo "usage: $0 [--build DIR] [--blocks N] [--skip N] [--count N] [--rate HZ] [--frames N]" >&2; exit 2 ;;
    esac
    shift
done
tool="$build/bin/quendralux-instances"
[ -x "$tool" ] || { echo "missing: $tool (configure with -DZIQ_BUILD_BENCH=ON)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }

# Blocks past those asked for: the skipped ones and the block 0 the first
# mark opens, and the last, which runs into the tool's teardown.
seconds=$(awk -v b="$blocks" -v s="$skip" -v f="$frames" -v r="$rate" 'BEGIN { printf "%.6f", (b + s + 2) * f / r }')
echo "$count instance(s), $rate Hz, blocks of $frames frames, default program; $blocks blocks traced after $skip"
# The tool's lines (marks, buffers, mappings) and valgrind's trace share one
# stream, the standard error; the tool's own report goes nowhere.
valgrind --tool=lackey --trace-mem=yes \
    "$tool" --module "$build/Quendralux.vst3" --rate "$rate" --block "$frames" --seconds "$seconds" --mark 1 \
    --count "$count" 2>&1 >/dev/null | python3 "$here/bench/block-touch.py" --skip "$skip" --count "$count"

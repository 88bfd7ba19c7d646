#!/bin/bash
# Cache misses per instance and host block: runs quendralux-instances with 1,
# 8 and 32 instances (48 kHz, 128-frame blocks, the default program) under
# valgrind's cachegrind, twice each, a short run and one --blocks host blocks
# longer, and prints the difference divided by instances and blocks: the
# set-up, the first blocks and the teardown are the same in both runs and
# drop out. Counts, not seconds, so a change can be judged on a loaded
# machine. Valgrind runs the AVX2 kernels (it has no AVX-512); they touch
# the same lines.
#
#   bench/block-misses.sh [--build DIR] [--counts "1 8 32"] [--blocks N] [--warm N]
#                         [--D1 size,assoc,line] [--LL size,assoc,line] [--functions N] [--keep DIR]
#
# --build      the build whose quendralux-instances and bundle run (default build-bench)
# --blocks     host blocks counted (default 64) after --warm (default 32)
# --D1 / --LL  the simulated caches (default this machine's: 32 KiB 8-way
#              level 1, 8 MiB 16-way shared last level); fixed so that
#              figures from other machines compare
# --functions  also lists the functions with the most D1 and LL misses in
#              the counted blocks of the largest count (cg_diff of the runs)
# --keep       keeps cachegrind's files in DIR
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build-bench"
counts="1 8 32"
blocks=64
warm=32
d1="32768,8,64"
ll="8388608,16,64"
functions=0
keep=""
rate=48000
frames=128
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build="$2"; shift ;;
    --counts) counts="$2"; shift ;;
    --blocks) blocks="$2"; shift ;;
    --warm) warm="$2"; shift ;;
    --D1) d1="$2"; shift ;;
    --LL) ll="$2"; shift ;;
    --functions) functions="$2"; shift ;;
    --keep) keep="$2"; shift ;;
    *) echo "usage: $0 [--build DIR] [--counts \"1 8 32\"] [--blocks N] [--warm N] [--D1 s,a,l] [--LL s,a,l]" \
            "[--functions N] [--keep DIR]" >&2; exit 2 ;;
    esac
    shift
done
tool="$build/bin/quendralux-instances"
[ -x "$tool" ] || { echo "missing: $tool (configure with -DZIQ_BUILD_BENCH=ON)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
work=${keep:-$(mktemp -d)}
mkdir -p "$work"
[ -n "$keep" ] || trap 'rm -rf "$work"' EXIT

# One run of n instances for b host blocks; its cachegrind file.
run() {
    local n=$1 b=$2 out="$work/cg.$1.$2"
    local secs
    secs=$(awk -v b="$b" -v f="$frames" -v r="$rate" 'BEGIN { printf "%.9f", b * f / r }')
    valgrind --tool=cachegrind --cache-sim=yes --D1="$d1" --LL="$ll" --cachegrind-out-file="$out" \
        "$tool" --module "$build/Quendralux.vst3" --count "$n" --rate "$rate" --block "$frames" --seconds "$secs" \
        >/dev/null 2>"$out.log" || { cat "$out.log" >&2; exit 1; }
    echo "$out"
}

# The summary line's events by name.
totals() {
    awk '/^events:/ { for (i = 2; i <= NF; ++i) name[i - 1] = $i }
         /^summary:/ { for (i = 2; i <= NF; ++i) printf "%s=%s ", name[i - 1], $i; print "" }' "$1"
}
pick() { tr ' ' '\n' | sed -n "s/^$1=//p"; }

echo "per instance and host block: $rate Hz, $frames frames, default program; $blocks blocks after $warm"
echo "caches simulated: D1 $d1, LL $ll (size, ways, line bytes)"
printf "%10s %12s %10s %10s %10s %10s %10s %10s\n" instances instructions "D1 read" "D1 write" "D1 miss" \
    "LL read" "LL write" "LL miss"
last=""
for n in $counts; do
    short=$(run "$n" "$warm")
    long=$(run "$n" $((warm + blocks)))
    a=$(totals "$short")
    b=$(totals "$long")
    per() { awk -v x="$(echo "$b" | pick "$1")" -v y="$(echo "$a" | pick "$1")" -v d=$((n * blocks)) \
        'BEGIN { printf "%.1f", (x - y) / d }'; }
    ir=$(per Ir); d1r=$(per D1mr); d1w=$(per D1mw); llr=$(per DLmr); llw=$(per DLmw)
    printf "%10d %12.0f %10.1f %10.1f %10.1f %10.1f %10.1f %10.1f\n" "$n" "$ir" "$d1r" "$d1w" \
        "$(awk -v x="$d1r" -v y="$d1w" 'BEGIN { print x + y }')" "$llr" "$llw" \
        "$(awk -v x="$llr" -v y="$llw" 'BEGIN { print x + y }')"
    last="$n $short $long"
done
echo "(D1 / LL read and write: misses of loads and of stores; valgrind's counts, whole process, all threads)"

if [ "$functions" -gt 0 ] && [ -n "$last" ]; then
    set -- $last
    cg_diff "$2" "$3" >"$work/diff.$1" 2>/dev/null
    for ev in D1mr D1mw DLmr DLmw; do
        echo
        echo "functions by $ev in the $blocks counted blocks of $1 instances (total for all instances):"
        cg_annotate --show="$ev" --sort="$ev" --threshold=0.5 "$work/diff.$1" 2>/dev/null |
            awk '/^-+$/ { dashes++; next } dashes >= 4 && NF >= 2 && $1 ~ /[0-9]/' | head -n "$functions"
    done
fi

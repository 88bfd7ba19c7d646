#!/bin/bash
# The render tool against zita-reverb (Debian's rev-plugins) run by the LADSPA
# SDK's applyplugin, on the same 120 s of 48 kHz 24-bit stereo pink noise:
# CPU seconds (user + system) of each, best of N runs taken alternately, and
# their ratio. applyplugin writes 16-bit files whatever it reads; the render
# tool writes the input's 24 bits with dither, so the comparison is generous
# to the peer.
#
#   bench/render-vs-zita.sh [--install] [--runs N] [--render PATH] [--base PATH] [--keep DIR]
#
# --install  installs rev-plugins and ladspa-sdk with apt-get when missing
# --render   the quendralux-render to time (default build-bench/bin/quendralux-render)
# --base     a second quendralux-render (another build) timed in the same runs,
#            so that a change is measured against its base on a shared machine
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
render="$here/build-bench/bin/quendralux-render"
runs=5
install=0
keep=""
base=""
while [ $# -gt 0 ]; do
    case "$1" in
    --install) install=1 ;;
    --runs) runs="$2"; shift ;;
    --render) render="$2"; shift ;;
    --base) base="$2"; shift ;;
    --keep) keep="$2"; shift ;;
    *) echo "usage: $0 [--install] [--runs N] [--render PATH] [--base PATH] [--keep DIR]" >&2; exit 2 ;;
    esac
    shift
done

plugin=/usr/lib/ladspa/zita-reverbs.so
if ! command -v applyplugin >/dev/null || [ ! -f "$plugin" ]; then
    if [ "$install" = 1 ]; then
        apt-get install -y --no-install-recommends rev-plugins ladspa-sdk >/dev/null
    else
        echo "zita-reverb or applyplugin missing: run with --install (apt-get rev-plugins ladspa-sdk)" >&2
        exit 1
    fi
fi
for tool in sox "$render" ${base:+"$base"}; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

work=${keep:-$(mktemp -d)}
mkdir -p "$work"
[ -n "$keep" ] || trap 'rm -rf "$work"' EXIT
sox -n -r 48000 -c 2 -b 24 "$work/in.wav" synth 120 pinknoise vol 0.3

# CPU seconds of one command, from bash's own accounting of the child.
cpu_seconds() {
    local TIMEFORMAT='%U %S'
    { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%.3f\n", $1 + $2 }'
}

# zita-reverb's own defaults for its ten controls.
zita=(applyplugin "$work/in.wav" "$work/zita.wav" "$plugin" zita-reverb
      0.06 223.607 2.75 2.75 6000 159.054 0 2514.87 0 0.5)
ours=("$render" "$work/in.wav" "$work/ours.wav" --tail 0)
theirs=("$base" "$work/in.wav" "$work/base.wav" --tail 0)

least() { awk -v a="$1" -v b="${2:-$1}" 'BEGIN { print (a < b ? a : b) }'; }

best_zita=""
best_ours=""
best_base=""
for ((i = 0; i < runs; ++i)); do
    z=$(cpu_seconds "${zita[@]}")
    o=$(cpu_seconds "${ours[@]}")
    best_zita=$(least "$z" "$best_zita")
    best_ours=$(least "$o" "$best_ours")
    line="run $((i + 1)): quendralux-render ${o} s, zita-reverb ${z} s"
    if [ -n "$base" ]; then
        b=$(cpu_seconds "${theirs[@]}")
        best_base=$(least "$b" "$best_base")
        line="$line, base ${b} s"
    fi
    echo "$line"
done
[ -s "$work/ours.wav" ] && [ -s "$work/zita.wav" ] || { echo "a render failed" >&2; exit 1; }
awk -v o="$best_ours" -v z="$best_zita" -v n="$runs" 'BEGIN {
    printf "best of %d, CPU seconds for 120 s of 48 kHz 24-bit stereo:\n", n
    printf "  quendralux-render %.3f s\n  zita-reverb (applyplugin) %.3f s\n", o, z
    printf "  ratio quendralux / zita: %.2f\n", o / z
}'
if [ -n "$base" ]; then
    awk -v o="$best_ours" -v b="$best_base" 'BEGIN {
        printf "  base quendralux-render %.3f s\n  ratio quendralux / base: %.2f\n", b, o / b
    }'
fi

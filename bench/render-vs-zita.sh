#!/bin/bash
# The render tool against zita-reverb (Debian's rev-plugins) run by the LADSPA
# SDK's applyplugin, on the same 120 s of 48 kHz 24-bit stereo pink noise:
# CPU seconds (user + system) of each, best of N runs taken alternately, and
# their ratio. applyplugin writes 16-bit files whatever it reads; the render
# tool writes the input's 24 bits with dither, so the comparison is generous
# to the peer. When Debian's dragonfly-reverb-lv2 and lilv's and libsndfile's
# headers are installed, Dragonfly Hall Reverb at its defaults is a second
# peer in the same runs, applied by lv2-apply (built here from bench/instances:
# lilv's lv2apply stops at its event ports); its ratio is printed beside
# zita-reverb's.
#
#   bench/render-vs-zita.sh [--install] [--runs N] [--render PATH] [--base PATH] [--keep DIR]
#                           [--mode render|startup|instances] [--module PATH] [--base-module PATH]
#
# --install  installs rev-plugins and ladspa-sdk with apt-get when missing, and
#            dragonfly-reverb-lv2, lilv-utils, liblilv-dev and libsndfile1-dev
# --render   the quendralux-render to time (default build-bench/bin/quendralux-render)
# --base     a second quendralux-render (another build) timed in the same runs,
#            so that a change is measured against its base on a shared machine
# --mode     render (default): the 120 s file; startup: a 0.1 s file, so that
#            what an instance costs to start dominates; instances: 1, 8 and 32
#            instances in one host process each (quendralux-instances beside
#            ladspa-instances and, for Dragonfly Hall, lv2-instances, both
#            built here from bench/instances), 128-frame blocks at 48 kHz:
#            set-up time and resident memory per instance, CPU per instance
#            per second of audio and its growth from 1 to 32
# --module / --base-module  bundles for the instances mode (default the one
#            build-bench made; a base bundle is measured in the same runs)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
render="$here/build-bench/bin/quendralux-render"
runs=5
install=0
keep=""
base=""
mode=render
module="$here/build-bench/Quendralux.vst3"
base_module=""
while [ $# -gt 0 ]; do
    case "$1" in
    --install) install=1 ;;
    --runs) runs="$2"; shift ;;
    --render) render="$2"; shift ;;
    --base) base="$2"; shift ;;
    --keep) keep="$2"; shift ;;
    --mode) mode="$2"; shift ;;
    --module) module="$2"; shift ;;
    --base-module) base_module="$2"; shift ;;
    *) echo "usage: $0 [--install] [--runs N] [--render PATH] [--base PATH] [--keep DIR]" \
            "[--mode render|startup|instances] [--module PATH] [--base-module PATH]" >&2; exit 2 ;;
    esac
    shift
done
case "$mode" in render|startup|instances) ;; *) echo "unknown mode: $mode" >&2; exit 2 ;; esac

plugin=/usr/lib/ladspa/zita-reverbs.so
peer=zita
if ! command -v applyplugin >/dev/null || [ ! -f "$plugin" ]; then
    if [ "$install" = 1 ]; then
        apt-get install -y --no-install-recommends rev-plugins ladspa-sdk >/dev/null
    elif [ "$mode" = instances ]; then
        # Our own figures still tell how an instance grows from 1 to 32.
        echo "zita-reverb missing: measuring without it (--install fetches it)" >&2
        peer=""
    else
        echo "zita-reverb or applyplugin missing: run with --install (apt-get rev-plugins ladspa-sdk)" >&2
        exit 1
    fi
fi
# Dragonfly Hall, the second peer, when it and what builds our LV2 hosts are in.
dragonfly_uri=https://github.com/michaelwillis/dragonfly-reverb
have_dragonfly() {
    [ -d /usr/lib/lv2/DragonflyHallReverb.lv2 ] && command -v pkg-config >/dev/null && pkg-config --exists lilv-0 sndfile
}
if [ "$install" = 1 ] && ! have_dragonfly; then
    lv2_packages=(dragonfly-reverb-lv2 lilv-utils liblilv-dev libsndfile1-dev)
    apt-get install -y --no-install-recommends "${lv2_packages[@]}" >/dev/null ||
        { apt-get update >/dev/null && apt-get install -y --no-install-recommends "${lv2_packages[@]}" >/dev/null; }
fi
dragonfly=""
have_dragonfly && dragonfly=dragonfly
work=${keep:-$(mktemp -d)}
mkdir -p "$work"
[ -n "$keep" ] || trap 'rm -rf "$work"' EXIT

if [ "$mode" = instances ]; then
    ours_tool="$here/build-bench/bin/quendralux-instances"
    [ -x "$ours_tool" ] || { echo "missing: $ours_tool (build-bench with -DZIQ_BUILD_BENCH=ON)" >&2; exit 1; }
    if [ -n "$peer" ]; then
        [ -f /usr/include/ladspa.h ] || { echo "missing: /usr/include/ladspa.h (ladspa-sdk)" >&2; exit 1; }
        g++ -std=c++20 -O2 -o "$work/ladspa-instances" "$here/bench/instances/ladspa-instances.cpp" -ldl
    fi
    if [ -n "$dragonfly" ]; then
        g++ -std=c++20 -O2 -o "$work/lv2-instances" "$here/bench/instances/lv2-instances.cpp" \
            $(pkg-config --cflags --libs lilv-0)
    fi
    field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }
    # Best of the runs per count: least set-up time and CPU, memory as read.
    declare -A cpu1 best_of
    for who in ours ${base_module:+base} $peer $dragonfly; do
        for count in 1 8 32; do
            best=""
            for ((i = 0; i < runs; ++i)); do
                case "$who" in
                ours) line=$("$ours_tool" --module "$module" --count "$count" --seconds 10 | grep summary) ;;
                base) line=$("$ours_tool" --module "$base_module" --count "$count" --seconds 10 | grep summary) ;;
                zita) line=$("$work/ladspa-instances" "$plugin" zita-reverb --count "$count" --seconds 10 | grep summary) ;;
                dragonfly) line=$("$work/lv2-instances" "$dragonfly_uri" --count "$count" --seconds 10 | grep summary) ;;
                esac
                c=$(echo "$line" | field cpu_ms_per_s)
                if [ -z "$best" ] || awk -v a="$c" -v b="$(echo "$best" | field cpu_ms_per_s)" 'BEGIN { exit !(a < b) }'; then
                    best="$line"
                fi
            done
            c=$(echo "$best" | field cpu_ms_per_s)
            [ "$count" = 1 ] && cpu1[$who]=$c
            best_of[$who,$count]=$best
            awk -v who="$who" -v n="$count" -v s="$(echo "$best" | field setup_avg_ms)" \
                -v f="$(echo "$best" | field setup_first_ms)" -v m="$(echo "$best" | field rss_per_instance_mb)" \
                -v u="$(echo "$best" | field setup_cpu_ms)" -v pf="$(echo "$best" | field setup_faults)" \
                -v a="$(echo "$best" | field rss_audio_mb)" -v c="$c" -v c1="${cpu1[$who]}" -v w="${dragonfly:+9}" 'BEGIN {
                printf "%-" (w ? w : 5) "s %2d instances: set-up %7.1f ms (first %7.1f; CPU %s ms; %s page faults), resident %6.2f MB each (+%.2f MB in the audio), CPU %6.3f ms per instance per s, %.2fx the single instance\n", who, n, s, f, (u == "" ? "-" : u), (pf == "" ? "-" : pf), m, a, c, c / c1
            }'
        done
    done
    # Ours against each peer, row by row.
    for p in $peer $dragonfly; do
        for count in 1 8 32; do
            o=${best_of[ours,$count]}
            z=${best_of[$p,$count]}
            awk -v n="$count" -v os="$(echo "$o" | field setup_avg_ms)" -v zs="$(echo "$z" | field setup_avg_ms)" \
                -v om="$(echo "$o" | field rss_per_instance_mb)" -v zm="$(echo "$z" | field rss_per_instance_mb)" \
                -v oc="$(echo "$o" | field cpu_ms_per_s)" -v zc="$(echo "$z" | field cpu_ms_per_s)" \
                -v og="$(echo "$o" | field cpu_ms_per_s)" -v o1="${cpu1[ours]}" -v z1="${cpu1[$p]}" -v p="$p" 'BEGIN {
                printf "ratio ours / %s at %2d instances: set-up %.1fx, resident %.1fx, CPU %.2fx (growth from one instance %.2fx against %.2fx)\n", p, n, (zs > 0 ? os / zs : 0), (zm > 0 ? om / zm : 0), (zc > 0 ? oc / zc : 0), og / o1, zc / z1
            }'
        done
    done
    exit 0
fi

for tool in sox "$render" ${base:+"$base"}; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

length=120
[ "$mode" = startup ] && length=0.1
sox -n -r 48000 -c 2 -b 24 "$work/in.wav" synth "$length" pinknoise vol 0.3
if [ -n "$dragonfly" ]; then
    g++ -std=c++20 -O2 -o "$work/lv2-apply" "$here/bench/instances/lv2-apply.cpp" \
        $(pkg-config --cflags --libs lilv-0 sndfile)
fi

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
# Dragonfly Hall at its own defaults, written in the input's format.
hall=("$work/lv2-apply" "$dragonfly_uri" "$work/in.wav" "$work/dragonfly.wav")

least() { awk -v a="$1" -v b="${2:-$1}" 'BEGIN { print (a < b ? a : b) }'; }

best_zita=""
best_ours=""
best_base=""
best_hall=""
for ((i = 0; i < runs; ++i)); do
    z=$(cpu_seconds "${zita[@]}")
    o=$(cpu_seconds "${ours[@]}")
    best_zita=$(least "$z" "$best_zita")
    best_ours=$(least "$o" "$best_ours")
    line="run $((i + 1)): quendralux-render ${o} s, zita-reverb ${z} s"
    if [ -n "$dragonfly" ]; then
        d=$(cpu_seconds "${hall[@]}")
        best_hall=$(least "$d" "$best_hall")
        line="$line, dragonfly-hall ${d} s"
    fi
    if [ -n "$base" ]; then
        b=$(cpu_seconds "${theirs[@]}")
        best_base=$(least "$b" "$best_base")
        line="$line, base ${b} s"
    fi
    echo "$line"
done
[ -s "$work/ours.wav" ] && [ -s "$work/zita.wav" ] || { echo "a render failed" >&2; exit 1; }
[ -z "$dragonfly" ] || [ -s "$work/dragonfly.wav" ] || { echo "the Dragonfly Hall render failed" >&2; exit 1; }
awk -v o="$best_ours" -v z="$best_zita" -v n="$runs" -v len="$length" 'BEGIN {
    printf "best of %d, CPU seconds for %s s of 48 kHz 24-bit stereo:\n", n, len
    printf "  quendralux-render %.3f s\n  zita-reverb (applyplugin) %.3f s\n", o, z
    printf "  ratio quendralux / zita: %.2f\n", o / z
}'
if [ -n "$base" ]; then
    awk -v o="$best_ours" -v b="$best_base" 'BEGIN {
        printf "  base quendralux-render %.3f s\n  ratio quendralux / base: %.2f\n", b, o / b
    }'
fi
if [ -n "$dragonfly" ]; then
    awk -v o="$best_ours" -v d="$best_hall" 'BEGIN {
        printf "  dragonfly-hall (lv2-apply) %.3f s\n  ratio quendralux / dragonfly: %.2f\n", d, o / d
    }'
fi

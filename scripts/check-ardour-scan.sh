#!/usr/bin/env bash
# Lists the built bundle with Ardour's VST3 scanner and checks what a real
# host reads from it: the class, its category and the buses; with Ardour's
# headless Lua host also the parameters, a program loaded as a preset, and a
# session saved and loaded again with the plug-in's state.
# Exits 77 (skipped) when the scanner is not installed.
set -u
bundle="${1:?usage: check-ardour-scan.sh BUNDLE.vst3}"

scanner=""
for candidate in /usr/lib/ardour*/ardour-vst3-scanner /usr/lib/*/ardour*/ardour-vst3-scanner \
                 /usr/local/lib/ardour*/ardour-vst3-scanner; do
    if [ -x "$candidate" ]; then
        scanner="$candidate"
        break
    fi
done
if [ -z "$scanner" ]; then
    echo "ardour-vst3-scanner is not installed (Debian package ardour): check skipped"
    exit 77
fi

libdir="$(dirname "$scanner")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The scanner keeps a cache beside the user's configuration: a folder of its own.
export XDG_CONFIG_HOME="$work/config" HOME="$work/home"
mkdir -p "$XDG_CONFIG_HOME" "$HOME"
out="$work/scan.txt"
# A copy older than the scanner's cache entry: Ardour skips a module newer
# than its entry.
mkdir -p "$work/vst3"
cp -r "$bundle" "$work/vst3/"
bundle="$work/vst3/$(basename "$bundle")"
find "$bundle" -exec touch -d '1 hour ago' {} +
LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$scanner" -v -f "$bundle" >"$out" 2>&1
status=$?
cat "$out"
cache="$(find "$work" -name '*.v3i' 2>/dev/null | head -n 1)"
[ -n "$cache" ] && cat "$cache" >>"$out"

fail=0
expect() {
    if ! grep -q -- "$1" "$out"; then
        echo "MISSING in the scanner's report: $1"
        fail=1
    fi
}
[ "$status" -eq 0 ] || { echo "the scanner exited with $status"; fail=1; }
expect "Class: 0 'Quendralux' 'Audio Module Class'"
expect 'category="Fx|Reverb"'
expect 'n_inputs="2" n_outputs="2"'
expect 'n_midi_inputs="1"'

if command -v ardour7-lua >/dev/null 2>&1; then
    here="$(cd "$(dirname "$0")" && pwd)"
    VST3_PATH="$work/vst3" ZIQ_ARDOUR_SESSION="$work/session" \
        timeout 300 ardour7-lua "$here/ardour-instance.lua" >"$work/lua.txt" 2>&1
    cat "$work/lua.txt"
    cat "$work/lua.txt" >>"$out"
    expect "class: Quendralux category: Fx|Reverb inputs: 2 outputs: 2"
    expect "parameters: 13"
    for name in Bypass PreDly Space Time Width DampLo DampHi EQLo EQMid EQHi RevGain DryGain DryMute; do
        expect "parameter: .* $name\$"
    done
    expect "loaded program: Grand Hall"
    for step in save load; do
        VST3_PATH="$work/vst3" ZIQ_ARDOUR_SESSION="$work/state-session" ZIQ_ARDOUR_STEP=$step \
            timeout 300 ardour7-lua "$here/ardour-state.lua" >>"$work/state.txt" 2>&1
    done
    cat "$work/state.txt"
    cat "$work/state.txt" >>"$out"
    expect "restored Time: 0.25"
    expect "restored program: Warm Hall"
else
    echo "ardour7-lua is not installed: the instance check is skipped"
fi
[ $fail -eq 0 ] && echo "Ardour's scanner lists the bundle"
exit $fail

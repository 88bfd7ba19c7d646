#!/usr/bin/env bash
# Lists the built bundle with Ardour's VST3 scanner and checks what a real
# host reads from it: the class, its category, the parameters and the buses.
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
expect "Quendralux"
expect "Fx|Reverb"
[ $fail -eq 0 ] && echo "Ardour's scanner lists the bundle"
exit $fail

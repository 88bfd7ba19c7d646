#!/usr/bin/env bash
# Installs the built bundle into a scratch home and checks the standard Linux
# layout, that the copy is the built module, and that it renders.
#   check-install.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" cmake --install "$build" >/dev/null
so="$home/.vst3/Quendralux.vst3/Contents/x86_64-linux/Quendralux.so"
[ -f "$so" ] || { echo "not installed: $so"; exit 1; }
cmp "$so" "$build/Quendralux.vst3/Contents/x86_64-linux/Quendralux.so"
# Nothing but the bundle lands in the home folder.
[ "$(ls -A "$home")" = ".vst3" ] || { echo "unexpected files in HOME:"; ls -A "$home"; exit 1; }
[ "$(ls -A "$home/.vst3")" = "Quendralux.vst3" ] || { echo "unexpected files in ~/.vst3"; exit 1; }
"$build/bin/quendralux-demo-signal" "$home/in.wav" >/dev/null
XDG_CONFIG_HOME="$home/config" "$build/bin/quendralux-render" "$home/in.wav" "$home/out.wav" \
    --module "$home/.vst3/Quendralux.vst3" --tail 0 >/dev/null
[ -s "$home/out.wav" ] || { echo "the installed bundle did not render"; exit 1; }
echo "installed and rendered through $so"

#!/usr/bin/env bash
# Installs the built bundle into a scratch home and checks the standard Linux
# layout, that the copy is the built module, and that it renders.
#   check-install.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
home=$(mktemp -d)
source "$(dirname "$0")/keep-install-manifest.sh"
keep_install_manifest "$build" "$home"
manifest="$build/install_manifest.txt"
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
# A staged install: DESTDIR applied once, its own list, and the uninstall
# removes exactly what it put there; the real install's list stays.
stage="$home/stage"
cp "$manifest" "$home/real.list"
DESTDIR="$stage" HOME="$home" cmake --install "$build" >/dev/null
staged_so="$stage$home/.vst3/Quendralux.vst3/Contents/x86_64-linux/Quendralux.so"
[ -f "$staged_so" ] || { echo "not staged: $staged_so"; find "$stage" -type f; exit 1; }
cmp "$manifest" "$home/real.list" || { echo "a staged install replaced install_manifest.txt"; exit 1; }
staged_list="$build/install_manifest_stage_$(printf '%s' "$stage" | md5sum | cut -c1-12).txt"
[ -f "$staged_list" ] || { echo "no list of the staged install: $staged_list"; exit 1; }
files=$(grep -c . "$staged_list")
out=$(ZIQ_BUILD_DIR="$build" DESTDIR="$stage" bash "$(dirname "$0")/uninstall.sh")
rm -f "$staged_list"
case $out in *"removed $files file(s)"*) [ "$files" -gt 0 ] ;; *) echo "staged uninstall: $out"; exit 1 ;; esac
[ ! -e "$stage$home/.vst3/Quendralux.vst3" ] || { echo "the staged bundle is still there"; exit 1; }
[ -f "$so" ] || { echo "the staged uninstall removed the real install"; exit 1; }
echo "installed and rendered through $so; staged and removed below $stage"

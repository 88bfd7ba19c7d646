#!/usr/bin/env bash
# Makes the README's picture of the editor, docs/images/editor.png, again:
# the built bundle's editor opened by the editor host on an Xvfb of its own
# (24-bit, the server picks a free display number), shot once it has drawn.
#   editor-screenshot.sh [BUILD-DIR [OUT.png]]   (default build, docs/images/editor.png)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/docs/images/editor.png}
host=$build/bin/quendralux-editor-host
[ -x "$host" ] || { echo "editor-screenshot: build the editor host first ($host)" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "editor-screenshot: needs Xvfb (Debian package xvfb)" >&2; exit 1; }
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -f "$fifo"' EXIT
read -r number <"$fifo"
# --display alone: the editor must use the display the host opened.
env -u DISPLAY "$host" "$build/Quendralux.vst3" --display ":$number" -c "wait 1500; shot $out" >/dev/null
echo "editor-screenshot: wrote $out"

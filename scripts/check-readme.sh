#!/usr/bin/env bash
# Runs the README's commands as written, where they can run headless: the
# render examples, and the install, uninstall and removal by hand in a
# scratch home. The two
# fresh-machine commands (scripts/build.sh, scripts/test.sh) are what CI runs
# (.ci/run), so they are only checked to be there. Every build/bin tool the
# README names must be built.
#   check-readme.sh BUILD-DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: check-readme.sh BUILD-DIR}" && pwd)
readme=$root/README.md
work=$(mktemp -d)
# The install below lists the scratch home in the build folder's list.
source "$root/scripts/keep-install-manifest.sh"
keep_install_manifest "$build" "$work"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# The commands of the README's sh blocks, without their comments.
mapfile -t commands < <(awk '/^```sh$/ {on = 1; next} /^```$/ {on = 0} on' "$readme" |
  sed -E 's/[[:space:]]+# .*$//; /^[[:space:]]*$/d; /^[[:space:]]*#/d')
[ "${#commands[@]}" -ge 7 ] || fail "the README's sh blocks hold ${#commands[@]} commands, expected at least 7"

# The examples run from the top of the clone: there build/ is the build.
mkdir -p "$work/clone" "$work/home"
ln -s "$build" "$work/clone/build"
[ -f "$build/demo-input.wav" ] || "$build/bin/quendralux-demo-signal" "$build/demo-input.wav" >/dev/null
export XDG_CONFIG_HOME=$work/config
renders=0
for cmd in "${commands[@]}"; do
  case $cmd in
    "bash scripts/build.sh" | "bash scripts/test.sh")
      [ -f "$root/${cmd#bash }" ] || fail "$cmd: no such script" ;;
    build/bin/quendralux-render\ *)
      renders=$((renders + 1))
      if ! (cd "$work/clone" && eval "$cmd") >"$work/out.txt" 2>&1; then
        fail "$cmd"; cat "$work/out.txt"
      fi ;;
    "bash scripts/install.sh" | "bash scripts/uninstall.sh")
      if ! (cd "$work/clone" && HOME=$work/home ZIQ_BUILD_DIR=$build bash "$root/${cmd#bash }") >"$work/out.txt" 2>&1; then
        fail "$cmd"; cat "$work/out.txt"
      fi
      so=$work/home/.vst3/Quendralux.vst3/Contents/x86_64-linux/Quendralux.so
      if [ "$cmd" = "bash scripts/install.sh" ]; then
        [ -f "$so" ] || fail "$cmd installed no $so"
        grep -qx "$so" "$build/install_manifest.txt" || fail "$cmd: $so is not in the manifest"
        grep -q "compiler cache" "$work/out.txt" || ! command -v ccache >/dev/null ||
          fail "$cmd does not say where the compiler cache is"
      else
        [ ! -e "$work/home/.vst3/Quendralux.vst3" ] || fail "$cmd left $(find "$work/home/.vst3")"
      fi ;;
    "rm -rf ~/.vst3/Quendralux.vst3")
      # A bundle copied by hand, with no build folder to list it.
      mkdir -p "$work/home/.vst3"
      cp -r "$build/Quendralux.vst3" "$work/home/.vst3/"
      (cd "$work/clone" && HOME=$work/home bash -c "$cmd") || fail "$cmd"
      [ ! -e "$work/home/.vst3/Quendralux.vst3" ] || fail "$cmd left the bundle in place" ;;
    *) fail "a README command this check does not know: $cmd" ;;
  esac
done
[ "$renders" -eq 3 ] || fail "the README gives $renders render examples, not 3"
for out in grand-hall.wav long-dark.wav plate.wav plate-wide.bin; do
  [ -s "$work/clone/$out" ] || fail "the examples wrote no $out"
done
# The state the third example saved starts a later render, as the README says.
(cd "$work/clone" && build/bin/quendralux-render build/demo-input.wav again.wav --state-in plate-wide.bin) \
  >/dev/null 2>&1 || fail "--state-in plate-wide.bin"
for tool in $(grep -oE 'build/bin/[a-z0-9-]+' "$readme" | sort -u); do
  [ -x "$build/bin/${tool#build/bin/}" ] || fail "the README names $tool, which is not built"
done
echo "$((${#commands[@]} - fails)) of ${#commands[@]} README commands ran as written"
[ "$fails" -eq 0 ]

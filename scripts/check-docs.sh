#!/usr/bin/env bash
# Checks the newcomer's docs against the tree: every repository path they
# name exists, every test command they give runs at least one test, and
# every command of their sh blocks runs as written.
#   check-docs.sh BUILD-DIR
# The worked example of docs/adding-a-class.md (CMeter) names files that do
# not exist on purpose; they are skipped.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: check-docs.sh BUILD-DIR}" && pwd)
docs=("$root"/docs/*.md "$root/tests/README.md")
fails=0 checked=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Paths in backticks or links: Sources/..., tests/..., scripts/... and the like.
while IFS= read -r path; do
  case $path in *CMeter* | *'*'* | *'<'*) continue ;; esac
  path=${path%%:*}
  checked=$((checked + 1))
  # "CStyle.{h,cpp}" is checked as the files that start "CStyle.".
  if [[ $path == *. ]] && compgen -G "$root/$path*" >/dev/null; then continue; fi
  if [ ! -e "$root/$path" ]; then
    echo "FAIL: a doc names $path, which does not exist"; fails=$((fails + 1))
  fi
done < <(grep -ohE '`(Sources|tests|scripts|tools|bench|cmake|docs|Gfx)/[^` ]+`' "${docs[@]}" | tr -d '`' |
  sed -E 's/\{[^}]*\}//; s/[,;)]+$//' | sort -u)

# Test commands: "build/bin/NAME --gtest_filter='PATTERN'" in the build folder.
while IFS= read -r cmd; do
  exe=${cmd%% *}
  filter=$(sed -E "s/.*--gtest_filter='([^']+)'.*/\1/" <<<"$cmd")
  case $filter in *Meter*) continue ;; esac
  checked=$((checked + 1))
  bin=$build/bin/${exe#build/bin/}
  if [ ! -x "$bin" ]; then
    echo "FAIL: $exe is not built"; fails=$((fails + 1)); continue
  fi
  out=$("$bin" --gtest_filter="$filter" 2>&1)
  if [ $? -ne 0 ] || ! grep -qE '^\[  PASSED  \] [1-9]' <<<"$out"; then
    echo "FAIL: $cmd ran no passing test"; fails=$((fails + 1))
  fi
done < <(grep -ohE "build/bin/[a-z_]+ --gtest_filter='[^']+'" "${docs[@]}" | sort -u)

# The commands of the sh blocks, without their comments, run from a scratch
# copy of the clone's top (its entries linked, build/ the build folder) with
# a configuration folder of their own. The fresh-machine and install scripts
# are only checked to be there (CI runs the first two; the README's check
# installs into a scratch home); a configure line is run into a scratch
# folder, which must then know the target the line goes on to build; a build
# of a target is checked to be known, and what follows it runs.
mkdir -p "$work/clone" "$work/config"
for entry in "$root"/*; do
  [ "$(basename "$entry")" = build ] || ln -s "$entry" "$work/clone/"
done
ln -s "$build" "$work/clone/build"
# grep reads the whole list: one that stopped at the first match would end
# cmake by SIGPIPE, and pipefail would take that as a failure.
knows_target() { cmake --build "$1" --target help 2>/dev/null | grep -E "(^|[ /])$2:" >/dev/null; }
while IFS= read -r cmd; do
  case $cmd in *CMeter* | *MeterTest*) [[ $cmd == source\ scripts/configure.sh* ]] || continue ;; esac
  checked=$((checked + 1))
  case $cmd in
    "bash scripts/build.sh" | "bash scripts/test.sh" | "bash scripts/install.sh")
      [ -f "$root/${cmd#bash }" ] || { echo "FAIL: $cmd: no such script"; fails=$((fails + 1)); }
      continue ;;
    "source scripts/configure.sh && ziq_configure_normal "*" && cmake --build build --target "*)
      args=${cmd#source scripts/configure.sh && ziq_configure_normal }
      target=${args#* && cmake --build build --target }
      target=${target%% *}
      args=${args%% && cmake --build build --target *}
      # shellcheck disable=SC2086 # the doc's options, split as the shell splits them
      if ! (cd "$root" && source scripts/configure.sh &&
        ziq_configure "$work/configured" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIQ_WERROR=ON $args) >"$work/out.txt" 2>&1 ||
        ! knows_target "$work/configured" "$target"; then
        echo "FAIL: $cmd: the configure line gives no target $target"; cat "$work/out.txt"; fails=$((fails + 1))
      fi
      continue ;;
    "cmake --build build --target "*)
      target=${cmd#cmake --build build --target }
      target=${target%% *}
      knows_target "$build" "$target" || { echo "FAIL: $cmd: $build knows no target $target"; fails=$((fails + 1)); }
      cmd=${cmd#*&& }
      [[ $cmd != cmake\ * ]] || continue ;;
  esac
  # The tree's own checks read the clone itself.
  dir=$work/clone
  [[ $cmd != "bash scripts/check-"* ]] || dir=$root
  if ! (cd "$dir" && export XDG_CONFIG_HOME="$work/config" && eval "$cmd") >"$work/out.txt" 2>&1; then
    echo "FAIL: $cmd"; tail -20 "$work/out.txt"; fails=$((fails + 1))
  fi
done < <(awk '/^```sh$/ {on = 1; next} /^```$/ {on = 0} on' "${docs[@]}" |
  sed -E 's/[[:space:]]+# .*$//; /^[[:space:]]*$/d; /^[[:space:]]*#/d')

echo "$((checked - fails)) passed, $fails failed"
[ "$fails" -eq 0 ]

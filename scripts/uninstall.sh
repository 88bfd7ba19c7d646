#!/usr/bin/env bash
# Removes what scripts/install.sh (or "cmake --install build") installed: the
# files listed in build/install_manifest.txt, and the bundle's folders once
# they are empty. Nothing else is touched.
#   ZIQ_BUILD_DIR=DIR (default build) reads that build folder's list.
#   DESTDIR=STAGE removes a staged install ("DESTDIR=STAGE cmake --install
#   build"), from the list that install kept for that stage.
set -euo pipefail
cd "$(dirname "$0")/.."
manifest=${ZIQ_BUILD_DIR:-build}/install_manifest.txt
if [ -n "${DESTDIR:-}" ]; then
  hash=$(printf '%s' "$DESTDIR" | md5sum | cut -c1-12)
  manifest=${ZIQ_BUILD_DIR:-build}/install_manifest_stage_$hash.txt
fi
[ -f "$manifest" ] || { echo "uninstall: no $manifest, so nothing was installed from this build" >&2; exit 1; }
removed=0
while IFS= read -r file || [ -n "$file" ]; do
  [ -n "$file" ] || continue
  if [ -e "$file" ] || [ -L "$file" ]; then
    rm -f -- "$file"
    removed=$((removed + 1))
  fi
  # The folders inside the bundle (NAME.vst3) and the bundle itself, emptied.
  [[ $file =~ ^(.*/[^/]+\.vst3)/ ]] || continue
  bundle=${BASH_REMATCH[1]}
  dir=$(dirname -- "$file")
  while [ "${#dir}" -ge "${#bundle}" ] && rmdir -- "$dir" 2>/dev/null; do dir=$(dirname -- "$dir"); done
done <"$manifest"
echo "uninstall: removed $removed file(s) listed in $manifest"

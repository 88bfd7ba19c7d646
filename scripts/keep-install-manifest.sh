# shellcheck shell=bash
# Sourced by the checks that install from a build folder into a scratch
# folder: that build folder's list of the user's own install
# (install_manifest.txt) is put back as it was when the check ends.
#   keep_install_manifest BUILD-DIR SCRATCH
# sets the EXIT trap, which also removes SCRATCH.
keep_install_manifest() {
  kept_manifest="$1/install_manifest.txt" kept_scratch=$2
  if [ -f "$kept_manifest" ]; then cp -p "$kept_manifest" "$kept_scratch.manifest"; fi
  trap 'if [ -f "$kept_scratch.manifest" ]; then mv -f "$kept_scratch.manifest" "$kept_manifest"; else rm -f "$kept_manifest"; fi; rm -rf "$kept_scratch"' EXIT
}

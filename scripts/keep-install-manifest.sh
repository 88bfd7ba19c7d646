# shellcheck shell=bash
# Sourced by the checks that install from a build folder into a scratch
# folder: that build folder's list of the user's own install
# (install_manifest.txt) is put back as it was when the check ends.
#   keep_install_manifest BUILD-DIR SCRATCH
# sets the EXIT trap, which also removes SCRATCH. A build configured with
# QUENDRALUX_VST3_DIR ends the check as skipped.
keep_install_manifest() {
  # A build that installs into a folder of the user's choosing would put the
  # check's copy there, not into the scratch home: skipped (status 77).
  local chosen
  chosen=$(sed -n 's/^QUENDRALUX_VST3_DIR:[A-Z]*=//p' "$1/CMakeCache.txt" 2>/dev/null || true)
  if [ -n "$chosen" ]; then
    echo "skipped: this build installs into QUENDRALUX_VST3_DIR=$chosen, not into a scratch home"
    rm -rf "$2"
    exit 77
  fi
  kept_manifest="$1/install_manifest.txt" kept_scratch=$2
  if [ -f "$kept_manifest" ]; then cp -p "$kept_manifest" "$kept_scratch.manifest"; fi
  trap 'if [ -f "$kept_scratch.manifest" ]; then mv -f "$kept_scratch.manifest" "$kept_manifest"; else rm -f "$kept_manifest"; fi; rm -rf "$kept_scratch"' EXIT
}

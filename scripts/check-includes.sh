#!/usr/bin/env bash
# Fails when a source includes upward across the areas: Platform includes
# only Platform; Core only Core and Platform; Audio nothing from Other or UI;
# no source reaches another area by a relative path.
#
# Inside Sources/UI each folder has a rank and includes only folders of its
# own rank or below (up is a higher rank). Views and Windows share one rank:
# a view calls its window's services and a window walks its views. The
# preset windows and commands build on the controls, so Presets ranks above
# Controls; outside Sources/UI nothing includes UI/Controls or UI/Presets
# but the product's module (and the tests and benchmarks that measure
# them). A new folder under Sources/UI must be given its rank here before
# it builds.
#
# With a folder as its argument the check runs there (the test of the check
# plants violations in a copy).
set -uo pipefail
cd "${1:-$(dirname "$0")/..}"

declare -A ui_rank=(
  [Params]=1     # UI parameter handles, bridges, update handler, value lists
  [Graphics]=2   # rectangles, bitmaps, lines, sectors, dynamic colours and palette
  [Resources]=3  # objects loading palettes, image sets, fonts and brush sets
  [Layout]=4     # expression system and view areas
  [Views]=5      # the view layers and the view object
  [Windows]=5    # window shared data, renderer, event bridges, file dialogs
  [Text]=6       # text wrapper, text editor, text views
  [Lists]=7      # list views and menus
  [Controls]=8   # buttons, knobs, frames and the other controls
  [Presets]=9    # the preset manager window, the plug-in commands
)

ui_violations() {
  local ranks="" k
  for k in "${!ui_rank[@]}"; do ranks+="$k=${ui_rank[$k]} "; done
  # Every UI source with its includes of UI folders (a file with none still
  # shows, so that its own folder is checked).
  { find Sources/UI -type f \( -name '*.h' -o -name '*.cpp' \) -printf '%p:\n'
    grep -rHoE '#include +"UI/[^"]+"' --include='*.h' --include='*.cpp' Sources/UI; } \
  | awk -v ranks="$ranks" '
      BEGIN { n = split(ranks, kv, " "); for (i = 1; i <= n; i++) { split(kv[i], p, "="); rank[p[1]] = p[2] } }
      {
        file = $0; sub(/:.*/, "", file)
        inc = $0; sub(/^[^:]*:/, "", inc)
        rel = file; sub(/^Sources\/UI\//, "", rel)
        if (rel !~ /\//) { if (!(file in told)) print file ": every UI source sits in a folder by concern"; told[file] = 1; next }
        folder = rel; sub(/\/.*/, "", folder)
        if (!(folder in rank)) { if (!(file in told)) print file ": folder UI/" folder " has no rank in scripts/check-includes.sh"; told[file] = 1; next }
        if (inc == "") next
        sub(/^#include +"UI\//, "", inc); sub(/"$/, "", inc)
        target = inc; sub(/\/.*/, "", target)
        if (!(target in rank) || rank[target] + 0 > rank[folder] + 0)
          print file ": includes UI/" inc " (UI/" folder " may include UI folders up to rank " rank[folder] ")"
      }'
  # Outside UI only the product's module reaches the controls and the
  # presets; tests and benchmarks reach them to measure them.
  grep -rnE '#include +"UI/(Controls|Presets)/' Sources tools 2>/dev/null \
    | grep -vE '^(Sources/UI/|Sources/plugins/)'
}

bad=$(
  grep -rnE '#include +"[A-Za-z]+/' Sources/Platform | grep -vE '#include +"Platform/'
  grep -rnE '#include +"[A-Za-z]+/' Sources/Core | grep -vE '#include +"(Core|Platform)/'
  grep -rnE '#include +"(Other|UI|plugins)/' Sources/Audio
  grep -rnE '#include +"\.\./' Sources
  [ -d Sources/UI ] && ui_violations
)
if [ -n "$bad" ]; then
  echo "Includes that run upward across the source areas:"
  echo "$bad"
  exit 1
fi
echo "Include directions: clean"

#!/usr/bin/env bash
# Fails when a source includes upward across the areas: Platform includes
# only Platform; Core only Core and Platform; Audio nothing from Other or UI;
# no source reaches another area by a relative path.
#
# Inside Sources/UI each folder has a rank and includes only folders of its
# own rank or below (up is a higher rank). Views and Windows share one rank:
# a view calls its window's services and a window walks its views. Nothing
# includes UI/Controls but the product's module. A new folder under
# Sources/UI must be given its rank here before it builds.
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
  [Presets]=8    # the preset manager
  [Controls]=9   # buttons, knobs, frames and the other controls
)

ui_violations() {
  local f folder rank inc target trank
  while IFS= read -r f; do
    folder=${f#Sources/UI/}
    if [ "$folder" = "${folder%%/*}" ]; then
      echo "$f: every UI source sits in a folder by concern"
      continue
    fi
    folder=${folder%%/*}
    rank=${ui_rank[$folder]:-}
    if [ -z "$rank" ]; then
      echo "$f: folder UI/$folder has no rank in scripts/check-includes.sh"
      continue
    fi
    while IFS= read -r inc; do
      target=${inc#UI/}
      target=${target%%/*}
      trank=${ui_rank[$target]:-}
      if [ -z "$trank" ] || [ "$trank" -gt "$rank" ] || { [ "$target" = Controls ] && [ "$folder" != Controls ]; }; then
        echo "$f: includes $inc (UI/$folder may include UI folders up to rank $rank)"
      fi
    done < <(grep -oE '#include +"UI/[^"]+"' "$f" | sed -E 's/#include +"//; s/"$//')
  done < <(find Sources/UI -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
  # Outside UI only the product's module reaches the controls.
  grep -rnE '#include +"UI/Controls/' Sources tools bench 2>/dev/null \
    | grep -vE '^(Sources/UI/Controls/|Sources/plugins/)'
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

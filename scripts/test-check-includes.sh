#!/usr/bin/env bash
# The include check passes on the sources as they are and fails on each
# planted upward include, in a scratch copy of Sources/.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fails=0
cp -r "$root/Sources" "$scratch/Sources"
check() { bash "$root/scripts/check-includes.sh" "$scratch" >/dev/null; }

# Puts a planted file back as it was (or removes one that was not there).
restore() {
  if [ -f "$root/Sources/$1" ]; then cp "$root/Sources/$1" "$scratch/Sources/$1"; else rm -f "$scratch/Sources/$1"; fi
}

if ! check; then
  echo "FAIL: the check refuses the sources as they are"; fails=$((fails + 1))
fi

# file to plant in | line planted | why it is upward
cases=(
  'UI/Graphics/CRectangle.h|#include "UI/Layout/CViewArea.h"|graphics reach the layout engine'
  'UI/Graphics/CSector.cpp|#include "UI/Views/CView.h"|graphics reach the views'
  'UI/Layout/CViewArea.cpp|#include "UI/Views/CView.h"|layout reaches the views'
  'UI/Layout/CExpressionSystem.h|#include "UI/Windows/Renderer/CWindowRenderer.h"|layout reaches the windows'
  'UI/Params/CUIParam.h|#include "UI/Graphics/CDynamicPalette.h"|parameters reach the graphics'
  'UI/Views/CView.cpp|#include "UI/Controls/Knobs/CKnob.h"|a view reaches the controls'
  'UI/Controls/Knobs/CKnob.cpp|#include "UI/Presets/CPresetManager.h"|a control reaches the presets'
  'UI/Text/CTextView.h|#include "UI/Presets/CPluginControl.h"|a text view reaches the presets'
  'Other/Graphics/CBrush.h|#include "UI/Controls/Knobs/CKnob.h"|the graphic data reach the controls'
  'UI/Views/CNewFile.h|#include "UI/Unranked/CThing.h"|a folder with no rank'
  'UI/Stray.h|#include "Core/Text/CString.h"|a file outside every folder'
  'Audio/CAudioEnv.h|#include "UI/Graphics/CRectangle.h"|audio reaches the editor'
  'Core/Text/CString.h|#include "Audio/CAudioEnv.h"|core reaches audio'
)
for c in "${cases[@]}"; do
  IFS='|' read -r file line why <<<"$c"
  echo "$line" >>"$scratch/Sources/$file"
  if check; then
    echo "FAIL: not caught: $why ($file)"; fails=$((fails + 1))
  fi
  restore "$file"
done

# Views and windows share a rank; the module may include the controls;
# the presets build on the controls.
echo '#include "UI/Views/CView.h"' >>"$scratch/Sources/UI/Windows/CFileDialog.h"
mkdir -p "$scratch/Sources/UI/Controls"
echo '#include "UI/Views/CView.h"' >"$scratch/Sources/UI/Controls/Knobs/CKnob.h"
echo '#include "UI/Controls/Knobs/CKnob.h"' >>"$scratch/Sources/plugins/Quendralux/Quendralux.cpp"
echo '#include "UI/Controls/Buttons/CButton.h"' >>"$scratch/Sources/UI/Presets/CPluginControl.h"
if ! check; then
  echo "FAIL: allowed includes refused"; fails=$((fails + 1))
fi

echo "$(( ${#cases[@]} + 2 - fails )) passed, $fails failed"
[ "$fails" -eq 0 ]

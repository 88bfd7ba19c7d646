#!/usr/bin/env bash
# Fails when a source includes upward across the areas: Platform includes
# only Platform; Core only Core and Platform; Audio nothing from Other or UI;
# no source reaches another area by a relative path.
set -uo pipefail
cd "$(dirname "$0")/.."
bad=$(
  grep -rnE '#include +"[A-Za-z]+/' Sources/Platform | grep -vE '#include +"Platform/'
  grep -rnE '#include +"[A-Za-z]+/' Sources/Core | grep -vE '#include +"(Core|Platform)/'
  grep -rnE '#include +"(Other|UI|plugins)/' Sources/Audio
  grep -rnE '#include +"\.\./' Sources
)
if [ -n "$bad" ]; then
  echo "Includes that run upward across the source areas:"
  echo "$bad"
  exit 1
fi
echo "Include directions: clean"

#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (idempotent).
set -euo pipefail
pkgs=(build-essential cmake ninja-build g++ clang lld ccache googletest libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev libpugixml-dev pkg-config sox
      libx11-dev libxext-dev libxfixes-dev xvfb xauth openbox libxtst6 libfreetype-dev fonts-dejavu-core clang-format)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ "${ZIQ_FORCE_APT_UPDATE:-}" = 1 ]; then
  sudo=""; [ "$(id -u)" = 0 ] || sudo="sudo"
  $sudo apt-get update
  [ ${#missing[@]} -eq 0 ] || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

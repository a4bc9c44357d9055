#!/usr/bin/env bash
# Checks the Debian packages the build, the program and its tests need, and
# installs the missing ones when run as root. With everything installed it
# needs neither root nor the network.
set -euo pipefail
pkgs=(cmake g++ make pkg-config
      qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev
      libsqlcipher-dev libsodium-dev libxlsxwriter-dev libicu-dev
      fonts-noto-cjk qt6-translations-l10n poppler-utils xvfb xauth sqlcipher libxcb1-dev xdotool)
missing=()
for p in "${pkgs[@]}"; do
  # Real package names only: a virtual name is never "installed".
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0

if [ "$(id -u)" -ne 0 ]; then
  {
    echo "Missing Debian packages: ${missing[*]}"
    echo "Install them as root, then run this again:"
    echo "  sudo apt-get update && sudo apt-get install --no-install-recommends ${missing[*]}"
  } >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when one is missing.
set -euo pipefail

PACKAGES=(
  build-essential
  cmake
  ccache
  ninja-build
  qt6-base-dev
  qt6-image-formats-plugins
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  zlib1g-dev
  clang
  clang-format-14
  libclang-rt-14-dev
  xvfb
  xauth
  imagemagick
  fonts-liberation
  time
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when one is missing.
# libstb-dev: the stb_image header (PNG reading), compiled into the studio (also in the
# Windows cross build); python3-pil: Pillow, which makes image fixtures for the tests.
#   scripts/deps.sh          everything, the Windows pass included
#   scripts/deps.sh native   only what the native build and its tests need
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
  libstb-dev
  python3-pil
  clang
  clang-format-14
  libclang-rt-14-dev
  xvfb
  xauth
  imagemagick
  fonts-liberation
  time
  dpkg-dev
  util-linux
  strace
  e2fsprogs
)
# The package check (lintian, strace) and the Windows pass: MinGW-w64 cross
# compiler, Wine to run the tests, GoogleTest's sources to build for Windows,
# NSIS for the installer.
mode="${1:-all}"
if [ "$mode" != "native" ]; then
  PACKAGES+=(lintian strace g++-mingw-w64-x86-64-posix wine64 googletest nsis)
fi

# The static Qt for Windows that the window programs of the Windows pass
# link against: built once per machine into a cache outside the checkout.
windows_qt() {
  [ "$mode" = "native" ] && return 0
  "$(dirname "${BASH_SOURCE[0]}")/qt-windows.sh"
}

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  windows_qt
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
windows_qt

#!/usr/bin/env bash
# Builds the static MinGW-w64 Qt that the Windows pass links the window
# programs against, once per machine, from Debian's qt6-base source package
# (the same version as the native qt6-base-dev, whose moc/rcc/uic serve as
# the host tools).
#   scripts/qt-windows.sh            build it unless the cache has it; prints
#                                    the folder (last line) and the time taken
#   scripts/qt-windows.sh --prefix   only print the folder it goes to
#
# The cache lives outside the checkout, in
#   ${DUNMARROW_QT_CACHE:-${XDG_CACHE_HOME:-~/.cache}/dunmarrow-qt}/
#       <qt version>-mingw-static-<hash of the options below>/
# so every checkout on the machine shares one build. It is built in a work
# folder beside it (.build-<hash>) and renamed into place only when complete,
# under a lock, so an interrupted or concurrent run never leaves a half folder
# that looks finished. An interrupted build resumes where it stopped: the
# work folder stays until the build is complete (ninja rebuilds whatever it
# had not finished).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="${DUNMARROW_QT_CACHE:-${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/dunmarrow-qt}"
triple=x86_64-w64-mingw32

# What goes into the build: Core, Gui and Widgets with the Windows and the
# offscreen platform plugins, Test for the window tests, nothing else; every
# third-party library bundled so the programs need no DLL of ours.
QT_OPTIONS=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=OFF
  -DFEATURE_static_runtime=ON
  -DQT_BUILD_EXAMPLES=OFF
  -DQT_BUILD_TESTS=OFF
  -DQT_BUILD_BENCHMARKS=OFF
  -DQT_BUILD_MANUAL_TESTS=OFF
  -DFEATURE_opengl=OFF
  -DINPUT_opengl=no
  -DFEATURE_network=OFF
  -DFEATURE_sql=OFF
  -DFEATURE_dbus=OFF
  -DFEATURE_printsupport=OFF
  -DFEATURE_xml=OFF
  -DFEATURE_concurrent=OFF
  -DFEATURE_testlib=ON
  -DFEATURE_system_zlib=OFF
  -DFEATURE_system_png=OFF
  -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_freetype=OFF
  -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_freetype=ON
  -DFEATURE_harfbuzz=ON
  # Debian's source leaves out the tablet support header.
  -DFEATURE_tabletevent=OFF
)

# The Qt version is the native one: its host tools must match.
native_version="$(dpkg-query -W -f='${Version}' qt6-base-dev-tools 2>/dev/null || true)"
if [ -z "$native_version" ]; then
  echo "qt-windows.sh: qt6-base-dev-tools is not installed (scripts/deps.sh installs it)" >&2
  exit 2
fi
qt_version="${native_version%%+*}"
qt_version="${qt_version#*:}"
compiler_version="$("$triple-g++-posix" -dumpfullversion 2>/dev/null || echo none)"
key="$(printf '%s\n' "$native_version" "$compiler_version" "${QT_OPTIONS[@]}" | sha256sum | cut -c1-12)"
prefix="$cache/$qt_version-mingw-static-$key"

if [ "${1:-}" = "--prefix" ]; then
  echo "$prefix"
  exit 0
fi

if [ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache"
exec 9>"$cache/.lock"
if ! flock -n 9; then
  echo "qt-windows.sh: another build of Qt for Windows is running; waiting for it"
  flock 9
fi
# The other run may have finished it.
if [ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
  echo "$prefix"
  exit 0
fi

start=$(date +%s)
# Work folders of other versions or options go; this one's is resumed.
work="$cache/.build-$key"
for stale in "$cache"/.build-* "$cache"/.work-*; do
  [ -e "$stale" ] || [ -L "$stale" ] || continue
  [ "$stale" = "$work" ] || [ "$stale" = "$(readlink -f "$work" 2>/dev/null)" ] || rm -rf "$stale"
done
rm -rf "$prefix"
stage="$work/install"

fetch_and_configure() {
  # apt-get source needs a deb-src entry for the archive the machine already
  # installs from; one is added beside the existing entries when missing.
  if ! grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    tmp_list="$work/dunmarrow-deb-src"
    : >"$tmp_list.list"
    : >"$tmp_list.sources"
    if [ -f /etc/apt/sources.list ]; then
      sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list >>"$tmp_list.list"
    fi
    for f in /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] && sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p' "$f" >>"$tmp_list.list"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      # Only the stanzas that serve Debian itself.
      awk 'BEGIN { RS = ""; ORS = "\n\n" } /URIs:[^\n]*debian/ && /Types:[^\n]*deb/ {
             sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >>"$tmp_list.sources"
    done
    added=0
    for ext in list sources; do
      if [ -s "$tmp_list.$ext" ]; then
        $SUDO cp "$tmp_list.$ext" "/etc/apt/sources.list.d/dunmarrow-deb-src.$ext"
        added=1
      fi
    done
    [ $added -eq 1 ] || { echo "qt-windows.sh: found no Debian archive to take sources from" >&2; exit 1; }
    echo "qt-windows.sh: added a deb-src entry (/etc/apt/sources.list.d/dunmarrow-deb-src.*)"
    $SUDO apt-get update -qq
  fi

  echo "qt-windows.sh: fetching the qt6-base $native_version sources"
  (cd "$work" && apt-get source -qq --download-only "qt6-base=$native_version" >/dev/null 2>&1)
  local dsc
  dsc="$(ls "$work"/qt6-base_*.dsc | head -n 1)"
  # dpkg-source applies Debian's patches; the signature is apt's to check.
  (cd "$work" && dpkg-source --no-check -x "$dsc" src >/dev/null 2>&1)

  # The toolchain of the Qt build: the project's compilers, no emulator (Qt's
  # configuration runs nothing it builds), and the host Qt found through
  # QT_HOST_PATH outside the MinGW root.
  cat >"$work/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triple-gcc-posix)
set(CMAKE_CXX_COMPILER $triple-g++-posix)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triple)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
EOF

  echo "qt-windows.sh: configuring"
  cmake -G Ninja -S "$work/src" -B "$work/build" \
    -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_STAGING_PREFIX="$stage" \
    "${QT_OPTIONS[@]}" >"$work/configure.log" 2>&1 || {
    tail -n 40 "$work/configure.log" >&2
    cp "$work/configure.log" "$cache/last-failure.log"
    echo "qt-windows.sh: configuration failed, see $cache/last-failure.log" >&2
    rm -rf "$work"
    exit 1
  }
  touch "$work/.configured"
}

if [ -f "$work/.configured" ]; then
  echo "qt-windows.sh: resuming the build in $work"
else
  rm -rf "$work"
  mkdir -p "$work"
  fetch_and_configure
fi

echo "qt-windows.sh: building (about 1,100 steps; 35 to 60 minutes on 2 cores)"
nice -n "${QT_NICE:-10}" cmake --build "$work/build" --parallel "$(nproc)" >>"$work/build.log" 2>&1 || {
  tail -n 40 "$work/build.log" >&2
  cp "$work/build.log" "$cache/last-failure.log"
  echo "qt-windows.sh: build failed, see $cache/last-failure.log" >&2
  exit 1
}
rm -rf "$stage"
cmake --install "$work/build" >"$work/install.log" 2>&1
[ -f "$stage/lib/cmake/Qt6/Qt6Config.cmake" ] || { echo "qt-windows.sh: the install folder is incomplete" >&2; exit 1; }
printf '%s\n' "qt6-base $native_version" "$compiler_version" "${QT_OPTIONS[@]}" >"$stage/dunmarrow-build.txt"
mv "$stage" "$prefix"
rm -rf "$(readlink -f "$work")" "$work" "$cache/last-failure.log"
echo "qt-windows.sh: Qt $qt_version for Windows built in $(( $(date +%s) - start )) s (this run)"
echo "$prefix"

#!/usr/bin/env bash
# The Windows pass: the MinGW-w64 cross build of every plain C++ library,
# console program and test (preset windows-cross, BUILD_GUI=OFF, static
# programs), its tests under Wine in the build folder's own prefix, and the
# Windows zip of the console programs. Prints the time it took.
#   scripts/windows-pass.sh [ctest arguments...]
# The build folder is build-windows/ (or $BUILD_DIR-windows, or
# $WINDOWS_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${WINDOWS_BUILD_DIR:-}"
if [ -z "$build" ]; then
  if [ -n "${BUILD_DIR:-}" ]; then build="${BUILD_DIR%/}-windows"; else build="$root/build-windows"; fi
fi
start=$(date +%s)

extra=()
[ "${CI:-}" = "true" ] && extra+=(-DWARNINGS_AS_ERRORS=ON)
if command -v ccache >/dev/null; then
  extra+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}"
fi
cd "$root"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset windows-cross -B "$build" "${extra[@]}" >/dev/null
else
  cmake "$build" "${extra[@]}" >/dev/null
fi
cmake --build "$build" -- -j"$(nproc)"

# Each .exe must run alone: nothing but the system's own DLLs.
for exe in "$build"/bin/*.exe; do
  if x86_64-w64-mingw32-objdump -p "$exe" | grep -i 'DLL Name' |
    grep -viE 'DLL Name: (kernel32|msvcrt|user32|advapi32|shell32|ole32|ws2_32|ntdll|bcrypt|psapi)\.dll'; then
    echo "windows-pass: $exe needs a DLL that does not ship with Windows" >&2
    exit 1
  fi
done

rm -rf "$build/packages"
(cd "$build" && cpack -G ZIP >/dev/null)
zip_file="$(ls "$build"/packages/*.zip | head -n 1)"
echo "Windows zip: $zip_file"
cmake -E tar tf "$zip_file" | sed 's/^/  /'

# One Wine server for the whole pass, in the build folder's prefix.
export WINE_RUN_STATE="$build/wine"
"$root/cmake/wine-run.sh" --start-server
trap '"$root/cmake/wine-run.sh" --stop-server 2>/dev/null || true' EXIT

# The decoder's results on Windows against the native build's, when there is one.
native="${BUILD_DIR:-$root/build}"
if [ -x "$native/bin/pellwick" ]; then
  "$root/scripts/compare-pellwick.sh" "$native" "$build"
fi

status=0
(cd "$build" && ctest --output-on-failure -j"$(nproc)" "$@") || status=$?
echo "Windows pass: $(( $(date +%s) - start )) s"
exit $status

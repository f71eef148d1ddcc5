#!/usr/bin/env bash
# The Windows pass: the MinGW-w64 cross build of every library, program and
# test (preset windows-cross; the window programs and their tests with the
# static Qt that scripts/qt-windows.sh keeps in its cache), static programs
# with their resources, the tests under Wine in the build folder's own
# prefix, pellwick.exe on a console of its own (scripts/check-windows-console.sh),
# the Windows zip and the installer, and a silent install, run and
# uninstall of it. Prints the time it took.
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

# The window programs join whenever the cached Qt is there (see cmake/WindowsQt.cmake).
# Each test executable is one CTest test here: under Wine a process per case
# took two to three times as long, and listing the cases once hung.
extra=(-DBUILD_GUI=AUTO -DPROJECT_TEST_CASES=OFF)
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

# The window programs are part of the pass whenever the cached Qt is there.
programs=(pellwick seedwright-names quillmere-cli)
if grep -q '^BUILD_GUI_EFFECTIVE:INTERNAL=TRUE' "$build/CMakeCache.txt"; then
  programs+=(seedwright quillmere)
fi
for program in "${programs[@]}"; do
  [ -f "$build/bin/$program.exe" ] || { echo "windows-pass: $program.exe was not built" >&2; exit 1; }
done

# Each .exe must run alone: nothing but the system's own DLLs.
system_dlls='kernel32|msvcrt|user32|advapi32|shell32|ole32|oleaut32|ws2_32|ntdll|bcrypt|psapi'
system_dlls+='|gdi32|comdlg32|comctl32|imm32|winmm|version|uxtheme|dwmapi|shlwapi|setupapi|userenv'
system_dlls+='|netapi32|wtsapi32|shcore|authz|mpr|d2d1|dwrite|d3d11|dxgi|winspool\.drv|rpcrt4|secur32'
# The API sets (api-ms-win-core-...) are Windows' own since Windows 8.
system_dlls+='|d3d9|api-ms-win-core-[a-z0-9-]+'
for exe in "$build"/bin/*.exe; do
  if x86_64-w64-mingw32-objdump -p "$exe" | grep -i 'DLL Name' |
    grep -viE "DLL Name: (${system_dlls})(\.dll)?\s*$"; then
    echo "windows-pass: $exe needs a DLL that does not ship with Windows" >&2
    exit 1
  fi
done

# Each program carries its icon, version information and manifest; window
# programs also declare per-monitor DPI awareness and the common controls v6.
for program in "${programs[@]}"; do
  exe="$build/bin/$program.exe"
  types="$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n '/The .rsrc Resource Directory/,$p' |
    sed -n 's/^[0-9a-f]\{3\}   Entry: ID: 0x0*\([0-9a-f]*\),.*/\1/p' | tr '\n' ' ')"
  for type in 3 e 10 18; do # icon, icon group, version, manifest
    grep -qw "$type" <<<"$types" || { echo "windows-pass: $program.exe lacks resource type 0x$type" >&2; exit 1; }
  done
  needs=(longPathAware '>UTF-8<' 'level="asInvoker"')
  case "$program" in seedwright | quillmere) needs+=(PerMonitorV2 Microsoft.Windows.Common-Controls) ;; esac
  for text in "${needs[@]}"; do
    grep -aqF "$text" "$exe" || { echo "windows-pass: the manifest of $program.exe lacks $text" >&2; exit 1; }
  done
  grep -aqP 'F\x00i\x00l\x00e\x00D\x00e\x00s\x00c\x00r\x00i\x00p\x00t\x00i\x00o\x00n' "$exe" ||
    { echo "windows-pass: $program.exe has no version information" >&2; exit 1; }
done
echo "Windows programs: ${programs[*]} (static, with icon, version and manifest)"

rm -rf "$build/packages"
(cd "$build" && cpack -G ZIP >/dev/null)
zip_file="$(ls "$build"/packages/*.zip | head -n 1)"
echo "Windows zip: $zip_file"
cmake -E tar tf "$zip_file" | sed 's/^/  /'
cmake --build "$build" --target windows_installer >/dev/null
echo "Windows installer: $(ls "$build"/packages/*-setup.exe)"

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
"$root/scripts/check-windows-console.sh" "$build" || status=1
"$root/scripts/check-windows-install.sh" "$build" || status=1
echo "Windows pass: $(( $(date +%s) - start )) s"
exit $status

#!/usr/bin/env bash
# Screenshots of the Windows programs running under Wine, for the README:
# Xvfb as the screen (1600 x 1000), Wine's own display driver, each window
# program photographed after it settled: the map tool's first start in a
# folder without seed maps at 100 % and 200 %, the studio with the samples.
#   scripts/screenshot-wine.sh [WINDOWS_BUILD_DIR [NATIVE_BUILD_DIR [DOCS_DIR]]]
# Writes docs/wine-seedwright.png, docs/wine-seedwright-200.png and
# docs/wine-quillmere.png.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build-windows}" && pwd)"
native="$(cd "${2:-$root/build}" && pwd)"
docs="${3:-$root/docs}"
mkdir -p "$docs"
for program in seedwright quillmere; do
  [ -f "$build/bin/$program.exe" ] || { echo "screenshot-wine: $program.exe is not built" >&2; exit 1; }
done

# A prefix of its own, so the screenshots never disturb the tests' one.
export WINE_RUN_STATE="$build/wine-screens"
work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  "$root/cmake/wine-run.sh" --stop-server 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

display=":$(( 90 + RANDOM % 100 ))"
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 2
export WINE_RUN_DISPLAY="$display"

# The prefix is prepared before the first window (its first start is slow).
"$root/cmake/wine-run.sh" cmd /c exit >/dev/null 2>&1 || true

# One window program in `folder`, photographed once it settled; SCALE is its
# Qt scale factor (2 for 200 %).
shoot() {
  local program="$1" folder="$2" scale="$3" picture="$4"
  # Wine hands a Windows program QT_* variables only as WINEQT_*.
  (cd "$folder" && WINEQT_SCALE_FACTOR="$scale" "$root/cmake/wine-run.sh" "$build/bin/$program.exe" \
    >"$work/$program.log" 2>&1) &
  pid=$!
  sleep "${SCREENSHOT_WAIT:-25}"
  DISPLAY="$display" import -window root "$work/$program-full.png"
  # Only the part of the screen the windows cover.
  "${CONVERT:-/usr/bin/convert}" "$work/$program-full.png" -trim +repage "$picture"
  echo "$picture"
  kill "$pid" 2>/dev/null || true
  "$root/cmake/wine-run.sh" --stop-server 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# The map tool's first start, as from the Windows package: a folder without
# seed maps (C:\Dunmarrow Toolkit of the prefix), at 100 % and 200 %.
first="$WINE_RUN_STATE/prefix/drive_c/Dunmarrow Toolkit"
rm -rf "$first"
mkdir -p "$first"
shoot seedwright "$first" 1 "$docs/wine-seedwright.png"
rm -rf "$first"/*
shoot seedwright "$first" 2 "$docs/wine-seedwright-200.png"
rm -rf "$first"
# The studio in a folder with the sample files.
cp "$native"/sample-data/seedmaps/* "$work/" 2>/dev/null || true
shoot quillmere "$work" 1 "$docs/wine-quillmere.png"

#!/usr/bin/env bash
# Screenshots of the Windows programs running under Wine, for the README:
# Xvfb as the screen, Wine's own display driver, each window program started
# in a working folder with the sample maps and photographed after it settled.
#   scripts/screenshot-wine.sh [WINDOWS_BUILD_DIR [NATIVE_BUILD_DIR [DOCS_DIR]]]
# Writes docs/wine-seedwright.png and docs/wine-quillmere.png.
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
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 2
export WINE_RUN_DISPLAY="$display"

# The prefix is prepared before the first window (its first start is slow).
"$root/cmake/wine-run.sh" cmd /c exit >/dev/null 2>&1 || true

# The map tool in a folder with the sample seed, premade and Quick Name maps.
cp "$native"/sample-data/seedmaps/* "$work/" 2>/dev/null || true
for program in seedwright quillmere; do
  (cd "$work" && "$root/cmake/wine-run.sh" "$build/bin/$program.exe" >"$work/$program.log" 2>&1) &
  pid=$!
  sleep "${SCREENSHOT_WAIT:-25}"
  DISPLAY="$display" import -window root "$work/$program-full.png"
  # Only the part of the screen the windows cover.
  "${CONVERT:-/usr/bin/convert}" "$work/$program-full.png" -trim +repage "$docs/wine-$program.png"
  echo "$docs/wine-$program.png"
  kill "$pid" 2>/dev/null || true
  "$root/cmake/wine-run.sh" --stop-server 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
done

#!/usr/bin/env bash
# Screenshots of a first start (no seed maps yet: the panel Seed Maps) and
# of an import of a small map pack with good and bad files, on a screen of
# 1600 x 1000 pixels under Xvfb, at 100 % and at 200 % scaling.
#   scripts/screenshot-import.sh BUILD_DIR DOCS_DIR
# Writes seedwright-first-start.png, seedwright-import.png and their -200
# variants to DOCS_DIR.
set -euo pipefail
build="$(cd "$1" && pwd)"
mkdir -p "$2"
docs="$(cd "$2" && pwd)"
tool="$build/tests/seedwright_import_screenshots"
[ -x "$tool" ] || { echo "seedwright_import_screenshots is not built" >&2; exit 1; }
# Short folder names, as a player's would be, for the texts in the pictures.
scratch="/tmp/Player"
rm -rf "$scratch"
trap 'rm -rf "$scratch"' EXIT
samples="$build/sample-data/seedmaps"
pack="$scratch/Downloads/Geovale Map Pack"
mkdir -p "$pack/more maps"
cp "$samples/Dunmarrow2PM0.ini" "$pack/Duel at the Ford.scn"
cp "$samples/Dunmarrow4PM1.ini" "$pack/more maps/Four and a Fort.ees"
cp "$samples/Dunmarrow3PM9.ini" "$pack/Crowded Valley.scn"
cp "$samples/4PGVa.ini" "$pack/4PGVa.ini"
printf 'Have fun with these maps!\r\n' >"$pack/readme.txt"
for scale in 1 2; do
  work="$scratch/Dunmarrow Toolkit"
  rm -rf "$work"
  mkdir -p "$work"
  suffix=""; [ "$scale" = 1 ] || suffix="-${scale}00"
  (cd "$work" && QT_SCALE_FACTOR="$scale" xvfb-run -a -s "-screen 0 1600x1000x24" \
    "$tool" "$docs" "$suffix" "$pack")
done

#!/usr/bin/env bash
# Prepares the demo working folder of seedwright under the build folder and
# prints its path: demo "Scenarios" and "Saved Games" folders with a few
# sample maps, the two folder settings pointing at them, and the sample seed
# and premade maps of the build when there are any. Existing files are kept,
# so changes made while trying the program survive the next start.
#   scripts/seedwright-demo.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
demo="$build/demo/seedwright"
scenarios="$demo/Game/Scenarios"
saved="$demo/Game/Saved Games"
mkdir -p "$scenarios" "$saved"

# A stand-in map: a short header, filler bytes and the default player names.
sample_map() {
  local file="$1" players="$2" title="$3"
  [ -e "$file" ] && return 0
  {
    printf 'DMAP\001\000\000\000%s\000' "$title"
    for k in $(seq 1 "$players"); do
      printf '\x80\x91\x9f\xa4\x01\x02Player %s\x00\xfe\xfd' "$k"
    done
    printf '\x00\x10\x20\x30 end of map\x00'
  } > "$file"
}

sample_map "$scenarios/Frostmere Pass.scn" 4 "Frostmere Pass"
sample_map "$scenarios/Twin Rivers.scn" 2 "Twin Rivers"
sample_map "$scenarios/Ashen Steppe.scn" 6 "Ashen Steppe"
sample_map "$scenarios/Isle of Carrow.scn" 8 "Isle of Carrow"
sample_map "$saved/Twin Rivers.ees" 2 "Twin Rivers"
sample_map "$saved/Highland Clash.ees" 3 "Highland Clash"

[ -e "$demo/Vostrel1.ini" ] || printf '%s\r\n' "$scenarios" > "$demo/Vostrel1.ini"
[ -e "$demo/Vostrel2.ini" ] || printf '%s\r\n' "$saved" > "$demo/Vostrel2.ini"

# Seed maps, premade maps and Quick Name maps made by the build, if present.
if [ -d "$build/sample-data/seedmaps" ]; then
  cp -n "$build/sample-data/seedmaps/"* "$demo/" 2>/dev/null || true
fi
echo "$demo"

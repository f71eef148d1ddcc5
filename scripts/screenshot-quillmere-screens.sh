#!/usr/bin/env bash
# The studio on a 1600 x 1000 screen at 100 % and at 200 % scaling, under
# Xvfb without a window manager: a picture of the whole screen for each and
# the window's size as the X server has it.
#   scripts/screenshot-quillmere-screens.sh BUILD_DIR DOCS_DIR
# QUILLMERE=path runs another build of the studio (to compare with).
set -euo pipefail
build="$(cd "$1" && pwd)"
docs="$2"
studio="${QUILLMERE:-$build/bin/quillmere}"
mkdir -p "$docs"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
for scale in 1 2; do
  percent=$((scale * 100))
  xvfb-run -a -s "-screen 0 1600x1000x24" env HOME="$home" XDG_DATA_HOME="$home/data" \
    XDG_CONFIG_HOME="$home/config" QT_SCALE_FACTOR="$scale" bash -c '
    "$1" &
    studio=$!
    sleep 4
    xwininfo -root -tree | grep "(\"quillmere\"" | head -n 1 |
      sed -E "s/.* ([0-9]+x[0-9]+)\+(-?[0-9]+)\+(-?[0-9]+) .*/  studio at $2 %: \1 pixels at \2,\3 on a 1600x1000 screen/"
    import -window root "$3"
    kill "$studio"' _ "$studio" "$percent" "$docs/quillmere-screen-$percent.png"
  echo "wrote $docs/quillmere-screen-$percent.png"
done

#!/usr/bin/env bash
# Screenshots of the studio's panels and windows under Xvfb:
#   scripts/screenshot-quillmere.sh BUILD_DIR DOCS_DIR
# ImageMagick and Pillow make the images the studio converts (a PNG with
# transparency and a run-length packed TGA, from ImageMagick's built-in
# pictures); the TGA the studio then exports is shown in ImageMagick's own
# viewer and converted back to PNG to be compared with the PNG it came from.
set -euo pipefail
build="$(cd "$1" && pwd)"
docs="$2"
mkdir -p "$docs"
images="$(mktemp -d)"
trap 'rm -rf "$images"' EXIT
convert logo: -resize 50% -transparent white "$images/logo.png"
/usr/bin/python3 -c 'import sys; from PIL import Image
Image.open(sys.argv[1]).save(sys.argv[2], compression="tga_rle")' "$images/logo.png" "$images/logo-rle.tga"
convert wizard: -resize 60% -transparent white "$images/wizard.png"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build/tests/take_quillmere_screenshots" "$build/sample-data/textures" "$docs" "$images"

# The exported TGA in ImageMagick's viewer (upright: -auto-orient follows the
# TGA's origin), and the same file converted back, compared pixel by pixel.
xvfb-run -a -s "-screen 0 288x384x24" bash -c '
  display -auto-orient -geometry +0+0 "$1/wizard-export.tga" &
  viewer=$!
  sleep 3
  import -window root "$2/quillmere-export-in-imagemagick.png"
  kill "$viewer"' _ "$images" "$docs"
echo "wrote $docs/quillmere-export-in-imagemagick.png"
convert "$images/wizard-export.tga" -auto-orient "$images/back.png"
differing=$(compare -metric AE "$images/wizard.png" "$images/back.png" null: 2>&1 || true)
echo "exported TGA against the PNG it was built from: $differing pixels differ"

#!/usr/bin/env bash
# Screenshots of the studio's panels and windows under Xvfb:
#   scripts/screenshot-quillmere.sh BUILD_DIR DOCS_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
docs="$2"
mkdir -p "$docs"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build/tests/take_quillmere_screenshots" "$build/sample-data/textures" "$docs"

#!/usr/bin/env bash
# Screenshots of seedwright for the README, taken under Xvfb in the demo
# working folder.
#   scripts/screenshot-seedwright.sh BUILD_DIR DOCS_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
mkdir -p "$2"
docs="$(cd "$2" && pwd)"
demo="$("$(dirname "${BASH_SOURCE[0]}")/seedwright-demo.sh" "$build")"
cd "$demo"
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/seedwright_screenshots" "$docs"

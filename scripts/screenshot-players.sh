#!/usr/bin/env bash
# Screenshots of the name checks on the naming panel, a long-name dialog and
# the path panel, on a 1024x768 screen under Xvfb in the demo working folder.
#   scripts/screenshot-players.sh BUILD_DIR DOCS_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
mkdir -p "$2"
docs="$(cd "$2" && pwd)"
demo="$("$(dirname "${BASH_SOURCE[0]}")/seedwright-demo.sh" "$build")"
cd "$demo"
xvfb-run -a -s "-screen 0 1024x768x24" "$build/tests/seedwright_players_screenshots" "$docs"

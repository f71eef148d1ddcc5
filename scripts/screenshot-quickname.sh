#!/usr/bin/env bash
# Screenshots of the Quick Name window and the premade maps for the README,
# taken under Xvfb in a fresh copy of the demo working folder (opening a Quick
# Name map writes the working copy there).
#   scripts/screenshot-quickname.sh BUILD_DIR DOCS_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
mkdir -p "$2"
docs="$(cd "$2" && pwd)"
demo="$("$(dirname "${BASH_SOURCE[0]}")/seedwright-demo.sh" "$build")"
work="$build/demo/seedwright-screenshots"
rm -rf "$work"
mkdir -p "$work"
cp -R "$demo/." "$work/"
cd "$work"
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/quickname_screenshots" "$docs"

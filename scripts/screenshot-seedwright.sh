#!/usr/bin/env bash
# Screenshots of seedwright for the README, taken under Xvfb in the demo
# working folder.
#   scripts/screenshot-seedwright.sh BUILD_DIR DOCS_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
mkdir -p "$2"
docs="$(cd "$2" && pwd)"
demo="$("$(dirname "${BASH_SOURCE[0]}")/seedwright-demo.sh" "$build")"
tool="$build/tests/seedwright_screenshots"
if [ ! -x "$tool" ]; then
  echo "seedwright_screenshots is not built (configure with -DBUILD_TESTS=ON)" >&2
  exit 1
fi
cd "$demo"
xvfb-run -a -s "-screen 0 1280x1024x24" "$tool" "$docs"

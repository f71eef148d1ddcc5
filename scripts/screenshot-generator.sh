#!/usr/bin/env bash
# Screenshot of the naming panel for the README, taken under Xvfb in the
# demo working folder (which holds the sample seed maps).
#   scripts/screenshot-generator.sh BUILD_DIR DOCS_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
mkdir -p "$2"
docs="$(cd "$2" && pwd)"
demo="$("$(dirname "${BASH_SOURCE[0]}")/seedwright-demo.sh" "$build")"
cd "$demo"
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/seedwright_generator_screenshot" "$docs"

#!/usr/bin/env bash
# Starts seedwright in its demo working folder under the build folder.
#   scripts/run-seedwright.sh BUILD_DIR [seedwright arguments...]
set -euo pipefail
build="$1"; shift
demo="$("$(dirname "${BASH_SOURCE[0]}")/seedwright-demo.sh" "$build")"
echo "seedwright demo working folder: $demo"
echo "  Scenarios folder:   $demo/Game/Scenarios"
echo "  Saved Games folder: $demo/Game/Saved Games"
cd "$demo"
exec "$build/bin/seedwright" "$@"

#!/usr/bin/env bash
# Starts seedwright in a demo working folder under the build folder.
set -euo pipefail
build="$1"; shift
demo="$build/demo/seedwright"
mkdir -p "$demo"
echo "seedwright demo working folder: $demo"
cd "$demo"
exec "$build/bin/seedwright" "$@"

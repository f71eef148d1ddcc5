#!/usr/bin/env bash
# Starts quillmere from the build folder.
set -euo pipefail
build="$1"; shift
exec "$build/bin/quillmere" "$@"

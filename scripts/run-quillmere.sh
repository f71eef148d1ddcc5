#!/usr/bin/env bash
# Starts the studio from the build folder, with a demo folder of sample
# textures and text files to open from its dialogs.
set -euo pipefail
build="$1"; shift
demo="$build/demo/quillmere"
mkdir -p "$demo"
cp -f "$build"/sample-data/textures/* "$demo"/
echo "quillmere demo folder (open the samples from here): $demo"
cd "$demo"
exec "$build/bin/quillmere" "$@"

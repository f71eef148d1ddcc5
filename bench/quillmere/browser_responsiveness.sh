#!/usr/bin/env bash
# The texture browser on a big folder (10,000 textures of 256 x 256 by
# default): when the first rows and pictures show, how soon the pictures in
# view follow a scroll, and how long the window thread ever waits between
# events while the folder is listed and its pictures are built.
#   bench/quillmere/browser_responsiveness.sh [BUILD_DIR] [COUNT] [SIDE]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
count="${2:-10000}"
side="${3:-256}"
bench="$build/bench/quillmere_thumbnail_bench"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$bench" make "$work" "$count" "$side"
rm -rf "$work/tga"
echo "cores: $(nproc), $count textures of at most $side x $side, $(du -sh "$work/sst" | cut -f1)"
# From the system's cache, as a folder just extracted would be.
cat "$work"/sst/* >/dev/null
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$bench" watch "$work/sst"

#!/usr/bin/env bash
# The texture browser's 128-pixel pictures against ImageMagick's
# `convert -thumbnail 128x128`, one process per TGA image, on the same
# textures in the same run:
#   bench/quillmere/thumbnail_bench.sh [BUILD_DIR] [COUNT]
# Defaults: build/, 1000 textures of 256 x 256 to 1024 x 1024. Prints both
# times and their ratio (ImageMagick / browser); the target is at least 20.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
count="${2:-1000}"
bench="$build/bench/quillmere_thumbnail_bench"
convert=/usr/bin/convert
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$bench" make "$work" "$count"
echo "cores: $(nproc), $count textures, $(du -sh "$work/sst" | cut -f1)"
# Both sides read files the system has just cached.
cat "$work"/sst/* "$work"/tga/* >/dev/null

browser_line=$(QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$bench" show "$work/sst")
echo "browser: $browser_line"
browser=$(echo "$browser_line" | sed -E 's/.* in ([0-9.]+) s/\1/')

now() { date +%s.%N; }
mkdir -p "$work/png"
start=$(now)
for f in "$work"/tga/*.tga; do
  "$convert" "$f" -thumbnail 128x128 "$work/png/$(basename "$f" .tga).png"
done
magick=$(echo "$(now) - $start" | bc -l)
printf 'ImageMagick, one process each: %.2f s\n' "$magick"
printf 'ratio: %.1f (target >= 20)\n' "$(echo "$magick / $browser" | bc -l)"

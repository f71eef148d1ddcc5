#!/usr/bin/env bash
# The texture browser's 128-pixel pictures against libvips' `vipsthumbnail`
# on the same images as PNG files, in the same run:
#   bench/quillmere/vips_thumbnail_bench.sh [BUILD_DIR] [COUNT] [ROUNDS]
# Defaults: build/, 1000 textures of 256 x 256 to 1024 x 1024, 3 rounds.
# The textures are square, so both sides build 128 x 128 pictures (the
# browser fits a texture into its 128-pixel cell; `vipsthumbnail -s 128`
# fits an image into a 128 x 128 box, keeping its shape). Two references:
# one `vipsthumbnail` process for all files, and one process per file.
# Needs `vipsthumbnail` (Debian: apt-get install libvips-tools) and
# ImageMagick (for the PNG files).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
count="${2:-1000}"
rounds="${3:-3}"
# shellcheck source=../lib.sh
source "$root/bench/lib.sh"
bench="$build/bench/quillmere_thumbnail_bench"
if ! command -v vipsthumbnail >/dev/null; then
  echo "vipsthumbnail is missing: apt-get install libvips-tools" >&2
  exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$bench" make "$work" "$count" >/dev/null
mkdir -p "$work/png"
mogrify -path "$work/png" -format png "$work"/tga/*.tga
echo "cores: $(nproc), $count textures ($(du -sh "$work/sst" | cut -f1)), as PNG $(du -sh "$work/png" | cut -f1); $(uptime | sed 's/.*load/load/')"
cat "$work"/sst/* "$work"/png/* >/dev/null

browser_times=() one_times=() each_times=()
for ((r = 1; r <= rounds; r++)); do
  line=$(QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$bench" show "$work/sst" 2>/dev/null)
  browser_times+=("$(echo "$line" | sed -E 's/.* in ([0-9.]+) s/\1/')")

  rm -rf "$work/out" && mkdir "$work/out"
  timed vipsthumbnail -s 128 -o "$work/out/%s.png" "$work"/png/*.png
  [ "$rc" -eq 0 ] || { echo "vipsthumbnail failed" >&2; exit 1; }
  one_times+=("$elapsed")

  rm -rf "$work/out" && mkdir "$work/out"
  start=$EPOCHREALTIME
  for f in "$work"/png/*.png; do
    vipsthumbnail -s 128 -o "$work/out/%s.png" "$f"
  done
  each_times+=("$(echo "$EPOCHREALTIME - $start" | bc -l)")
  echo "round $r: browser ${browser_times[-1]} s, vipsthumbnail one process ${one_times[-1]} s, one process per file ${each_times[-1]} s"
done
# The pictures vips made are the size the browser draws.
size=$(identify -format '%wx%h' "$(ls "$work"/out/*.png | head -n 1)")
echo "vipsthumbnail's pictures: $size"

browser=$(median "${browser_times[@]}")
result "thumbnails: vipsthumbnail (one process) / browser" "$(ratio "$(median "${one_times[@]}")" "$browser")" ">=" 2 x
result "thumbnails: vipsthumbnail (per file) / browser" "$(ratio "$(median "${each_times[@]}")" "$browser")" ">=" 2 x

#!/usr/bin/env bash
# The studio's memory on big pictures, side by side with ImageMagick on the
# same picture:
#   bench/quillmere/picture_memory.sh [BUILD_DIR] [SIDE] [FOLDER_COUNT]
# Defaults: build/, pictures of 8192 x 8192, a folder of 6 textures of
# 4096 x 4096. Peak resident memory of whole processes (/usr/bin/time -v):
#   --export-png of a 32-bit texture, and ImageMagick converting the TGA
#   image inside it (--export-tga's output) to PNG: target, the studio's
#   peak at most ImageMagick's;
#   --to-sst of a stored TGA, a run-length packed TGA and a 24-bit BMP;
# and the browser's Export as PNG of the folder: its peak above the memory
# it held once the grid was built, target at most 300 MB.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
side="${2:-8192}"
count="${3:-6}"
. "$root/bench/lib.sh"
cli="$build/bin/quillmere-cli"
[ -x "$cli" ] || cli="$build/quillmere/quillmere-cli"
bench="$build/bench/quillmere_picture_bench"
magick=/usr/bin/convert-im6.q16
[ -x "$magick" ] || magick=/usr/bin/convert
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Peak resident memory of a command, in MiB.
peak() {
  /usr/bin/time -v "$@" 2>"$work/time.txt" >/dev/null || { cat "$work/time.txt" >&2; return 1; }
  awk -F': ' '/Maximum resident set size/ { printf "%.1f\n", $2 / 1024 }' "$work/time.txt"
}
seconds() {
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0;
    for (i = 1; i <= n; i++) s = s * 60 + t[i]; printf "%.2f\n", s }' "$work/time.txt"
}

"$bench" texture "$work/big.sst" "$side" 32
"$cli" --export-tga "$work/big.sst" "$work/big.tga" >/dev/null
echo "cores: $(nproc); a ${side} x ${side} 32-bit texture of $(du -h "$work/big.sst" | cut -f1)"

ours=$(peak "$cli" --export-png "$work/big.sst" "$work/ours.png"); ours_s=$(seconds)
theirs=$(peak "$magick" "$work/big.tga" "$work/theirs.png"); theirs_s=$(seconds)
printf 'PNG export:        quillmere-cli %8.1f MiB in %6.2f s (%s)\n' "$ours" "$ours_s" \
  "$(du -h "$work/ours.png" | cut -f1)"
printf '                   ImageMagick   %8.1f MiB in %6.2f s (%s)\n' "$theirs" "$theirs_s" \
  "$(du -h "$work/theirs.png" | cut -f1)"
result "PNG export of ${side}x${side}, peak MiB (ImageMagick ${theirs})" "$ours" "<=" "$theirs" MiB
rm -f "$work/ours.png" "$work/theirs.png"

"$bench" rle-tga "$work/rle.tga" "$side"
"$bench" bmp "$work/big.bmp" "$side"
for image in big.tga rle.tga big.bmp; do
  m=$(peak "$cli" --to-sst "$work/$image" "$work/out.sst" --force)
  printf 'import %-10s quillmere-cli %8.1f MiB in %6.2f s\n' "$image:" "$m" "$(seconds)"
  result "import of a ${side}x${side} $image, peak MiB" "$m" "" "" MiB
  rm -f "$work/out.sst"
done
rm -f "$work"/big.* "$work/rle.tga"

mkdir -p "$work/folder" "$work/out"
"$bench" folder "$work/folder" "$count" 4096
line=$(QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$bench" export "$work/folder" "$work/out")
echo "browser export of $count textures of 4096 x 4096: $line"
above=$(echo "$line" | sed -E 's/.*above idle ([0-9.]+) MiB.*/\1/')
result "browser Export as PNG of $count 4096x4096 textures, MiB above idle" \
  "$(echo "$above * 1.048576" | bc -l | xargs printf '%.1f')" "<=" 300 MB

#!/usr/bin/env bash
# The texture browser on a big folder (10,000 textures of 256 x 256 by
# default): when the first rows and pictures show, how soon the pictures in
# view follow a scroll, and how long the window thread ever waits between
# events while the folder is listed and its pictures are built; the peak
# memory of that process, and of the same run on ten times as many textures
# (each file linked into ten subfolders); then the whole studio
# started as `quillmere --browse FOLDER` on both folders, its peak resident
# memory read from the system once its pictures are all built.
#   bench/quillmere/browser_responsiveness.sh [BUILD_DIR] [COUNT] [SIDE] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/bench/lib.sh"
build="$(cd "${1:-$root/build}" && pwd)"
count="${2:-10000}"
side="${3:-256}"
runs="${4:-3}"
bench="$build/bench/quillmere_thumbnail_bench"
studio="$build/bin/quillmere"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
work="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT

"$bench" make "$work" "$count" "$side"
rm -rf "$work/tga"
mkdir "$work/many"
for k in 0 1 2 3 4 5 6 7 8 9; do cp -al "$work/sst" "$work/many/$k"; done
echo "cores: $(nproc), $count textures of at most $side x $side, $(du -sh "$work/sst" | cut -f1)," \
  "and $((count * 10)) names for them; $(uptime | sed 's/.*load/load/')"
# From the system's cache, as a folder just extracted would be.
cat "$work"/sst/* >/dev/null

field() { # the number after "LABEL: " in the watch output
  sed -n "s/^$1: \([0-9.]*\).*/\1/p" "$work/out"
}
screens=() p99s=() peaks=() alls=()
for _ in $(seq "$runs"); do
  "$bench" watch "$work/sst" >"$work/out" 2>/dev/null
  sed 's/^/  /' "$work/out"
  screens+=("$(field "first screen of pictures")")
  p99s+=("$(sed -n 's/.*99th percentile \([0-9.]*\) ms.*/\1/p' "$work/out")")
  peaks+=("$(field "peak memory")")
  alls+=("$(field "all pictures")")
done
"$bench" watch "$work/many" >"$work/out" 2>/dev/null
echo "  $((count * 10)) textures:"
sed 's/^/    /' "$work/out"
many_peak=$(field "peak memory")
many_all=$(field "all pictures")

# The whole studio: VmHWM once every picture was built (the in-process
# runs above say how long that takes), then the process is ended.
studio_peak() { # FOLDER SECONDS
  "$studio" --browse "$1" >/dev/null 2>&1 &
  pid=$!
  sleep "$2"
  local kib
  kib=$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$pid/status")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
  echo $((kib / 1024))
}
studio_few=$(studio_peak "$work/sst" "$(echo "$(median "${alls[@]}") * 2 + 3" | bc -l)")
studio_many=$(studio_peak "$work/many" "$(echo "$many_all * 2 + 3" | bc -l)")
echo "  quillmere --browse: peak resident $studio_few MiB ($count textures)," \
  "$studio_many MiB ($((count * 10)) textures)"
# What each row costs beyond its picture: names, sizes and states.
per_row=$(echo "($many_peak - $(median "${peaks[@]}")) * 1048576 / ($count * 9)" | bc)
echo "  each row beyond the first $count: about $per_row bytes"

result "browser: first screen of pictures" "$(median "${screens[@]}")" "<=" 0.2 s
result "browser: 99 % of posted events answered" "$(median "${p99s[@]}")" "<=" 5 ms
result "browser: peak memory, $count textures" "$(median "${peaks[@]}")" "<=" 200 MiB
result "browser: peak memory, $((count * 10)) textures" "$many_peak" "<=" 200 MiB
result "quillmere --browse: peak, $count textures" "$studio_few" "<=" 200 MiB
result "quillmere --browse: peak, $((count * 10)) textures" "$studio_many" "<=" 200 MiB

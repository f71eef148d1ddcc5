#!/usr/bin/env bash
# The Log Files panel on a big log (20 MB by default): the seconds from Open
# until the text shows and from Save until the file is written (a line typed
# at the top and a character at the end), and the peak resident memory of the
# whole process above the empty studio's own, all medians of RUNS runs. Then a
# log ten times larger, which the panel must refuse at once with a message.
#   bench/quillmere/text_panel_bench.sh [BUILD_DIR] [MB] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/bench/lib.sh"
build="$(cd "${1:-$root/build}" && pwd)"
mb="${2:-20}"
runs="${3:-3}"
bench="$build/bench/quillmere_text_panel_bench"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$bench" make "$work/big.log" "$mb"
echo "cores: $(nproc), $(du -h "$work/big.log" | cut -f1) log, $(uptime | sed 's/.*load/load/')"

peak_kib() { # the peak resident memory of the command, in KiB
  /usr/bin/time -f '%M' -o "$work/peak" "$@" >"$work/out" 2>"$work/err" || { cat "$work/out" "$work/err"; return 1; }
  cat "$work/peak"
}
opens=() saves=() extras=()
for _ in $(seq "$runs"); do
  empty=$(peak_kib "$bench" studio)
  full=$(peak_kib "$bench" studio "$work/big.log" "$work/saved.log")
  line=$(cat "$work/out")
  echo "  $line; whole process $((full / 1024)) MiB, empty studio $((empty / 1024)) MiB"
  case "$line" in *"as expected"*) ;; *) echo "the saved file is wrong"; exit 1 ;; esac
  opens+=("$(echo "$line" | sed -n 's/^open \([0-9.]*\) s.*/\1/p')")
  saves+=("$(echo "$line" | sed -n 's/.*save \([0-9.]*\) s.*/\1/p')")
  extras+=("$(echo "($full - $empty) * 1024 / 1000000" | bc -l)")
done
result "text panel: open a ${mb} MB log" "$(median "${opens[@]}")" "<=" 1 s
result "text panel: save a ${mb} MB log" "$(median "${saves[@]}")" "<=" 1 s
result "text panel: memory above the empty studio" "$(median "${extras[@]}")" "<=" $((mb * 6)) MB

# Ten times the size: refused with a message, nothing read.
truncate -s "$((mb * 10 * 1000000))" "$work/huge.log"
start=$EPOCHREALTIME
"$bench" studio "$work/huge.log" "$work/huge-saved.log" >"$work/out" 2>/dev/null || true
elapsed=$(echo "$EPOCHREALTIME - $start" | bc -l)
echo "  $((mb * 10)) MB log: $(cat "$work/out") ($(printf '%.2f' "$elapsed") s)"
grep -q "too large" "$work/out" || { echo "the large log was not refused"; exit 1; }

# Files of every shape up to the panels' limit open in about the time of a
# log of that size: a 31 MB log, the same words on one line, and 32 MB of
# NUL bytes; open time and memory above the empty studio, each against 2x
# the log's.
declare -A open_of mem_of
for shape in log line nul; do
  size=31; [ "$shape" = nul ] && size=32
  "$bench" make "$work/$shape.txt" "$size" "$shape"
  ending=""; [ "$shape" = log ] || ending=lf
  shape_opens=() shape_mems=()
  for _ in $(seq "$runs"); do
    empty=$(peak_kib "$bench" studio)
    full=$(peak_kib "$bench" studio "$work/$shape.txt" "$work/$shape-saved.txt" $ending)
    line=$(cat "$work/out")
    echo "  $size MB $shape: $line; whole process $((full / 1024)) MiB"
    case "$line" in *"as expected"*) ;; *) echo "the saved $shape file is wrong"; exit 1 ;; esac
    shape_opens+=("$(echo "$line" | sed -n 's/^open \([0-9.]*\) s.*/\1/p')")
    shape_mems+=("$(echo "($full - $empty) * 1024 / 1000000" | bc -l)")
  done
  open_of[$shape]=$(median "${shape_opens[@]}")
  mem_of[$shape]=$(median "${shape_mems[@]}")
  rm -f "$work/$shape.txt" "$work/$shape-saved.txt"
done
echo "  31 MB log: open ${open_of[log]} s, ${mem_of[log]} MB above the empty studio"
for shape in line nul; do
  what="31 MB single line"; [ "$shape" = nul ] && what="32 MB of NUL bytes"
  result "text panel: open a $what" "${open_of[$shape]}" "<=" "$(echo "2 * ${open_of[log]}" | bc -l)" s
  result "text panel: memory for a $what" "${mem_of[$shape]}" "<=" "$(echo "2 * ${mem_of[log]}" | bc -l)" MB
done

#!/usr/bin/env bash
# The folder form against a plain copy of the decoded tree:
#   bench/pellwick/folder_copy_bench.sh [BUILD_DIR] [ROUNDS] [FILES:MIB...]
# Defaults: build/, 5 rounds, 2000 files of 2 KiB to 1 MiB (200 MiB decoded)
# and 20000 files of 200 bytes to 100 KiB (200 MiB). Each round runs, in
# turn, `pellwick -r IN OUT`, `cp -r` of the decoded tree, and that `cp -r`
# followed by `sync -f` of the copy: pellwick reports a file written only
# once it and its folder are on the disk, so `cp -r` + `sync -f` is the copy
# that does the same work, `cp -r` alone leaves its bytes to the system's
# write-back. Every command writes a new tree;
# the trees are removed and the system's dirty pages written out between
# commands, outside the timing. Prints the median times and the median of
# the per-round ratios; the targets are pellwick -r / cp -r <= 1.5 and
# pellwick -r / (cp -r + sync) <= 1.3.
# PELLWICK=path times another build of the program. PELLWICK_BEFORE=path
# times a second build in the same rounds (the two take turns going first)
# and prints its medians and the median of the per-round ratios
# pellwick / before, so that a change is measured under the same load.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/bench/lib.sh"
build="$(cd "${1:-$root/build}" && pwd)"
rounds="${2:-5}"
shift $(($# > 2 ? 2 : $#))
cases=("$@")
[ ${#cases[@]} -eq 0 ] && cases=(2000:200 20000:200)
pellwick="${PELLWICK:-$build/bin/pellwick}"
before="${PELLWICK_BEFORE:-}"
work="$(mktemp -d "${BENCH_TMP:-/var/tmp}/pellwick-folder-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "cores: $(nproc); $(uptime | sed 's/.*load/load/')"
for c in "${cases[@]}"; do
  files="${c%%:*}" mib="${c##*:}"
  rm -rf "$work/in" "$work/decoded"
  "$build/bench/pellwick_make_folder_sample" "$work/in" "$files" "$mib" >/dev/null
  "$pellwick" -r "$work/in" "$work/decoded" >/dev/null
  times_p=() times_c=() times_s=() r_c=() r_s=() times_b=() r_b=() r_bs=()
  for ((i = 0; i < rounds; i++)); do
    # With a build to compare, the two take turns going first.
    order=(new)
    if [ -n "$before" ]; then
      if [ $((i % 2)) -eq 0 ]; then order=(new before); else order=(before new); fi
    fi
    for which in "${order[@]}"; do
      if [ "$which" = new ]; then program="$pellwick"; else program="$before"; fi
      drop_dirty
      timed "$program" -r "$work/in" "$work/out-p"
      [ "$rc" -eq 0 ] || { echo "$program -r failed" >&2; exit 1; }
      if [ "$i" -le 1 ]; then
        diff -r "$work/out-p" "$work/decoded" >/dev/null || { echo "outputs differ" >&2; exit 1; }
      fi
      rm -rf "$work/out-p"
      if [ "$which" = new ]; then p=$elapsed; else b=$elapsed; fi
    done
    drop_dirty
    timed cp -r "$work/decoded" "$work/out-c"
    c=$elapsed
    rm -rf "$work/out-c"
    drop_dirty
    timed sh -c 'cp -r "$1" "$2" && sync -f "$2"' sh "$work/decoded" "$work/out-s"
    s=$elapsed
    rm -rf "$work/out-s"
    times_p+=("$p") times_c+=("$c") times_s+=("$s")
    r_c+=("$(ratio "$p" "$c")") r_s+=("$(ratio "$p" "$s")")
    if [ -n "$before" ]; then
      times_b+=("$b") r_b+=("$(ratio "$p" "$b")") r_bs+=("$(ratio "$b" "$s")")
    fi
  done
  printf '%d files / %d MiB, %d rounds, median seconds: pellwick -r %s, cp -r %s, cp -r + sync %s\n' \
    "$files" "$mib" "$rounds" "$(median "${times_p[@]}")" "$(median "${times_c[@]}")" \
    "$(median "${times_s[@]}")"
  result "pellwick -r, $files files / cp -r" "$(median "${r_c[@]}")" "<=" 1.5 x
  result "pellwick -r, $files files / cp -r + sync" "$(median "${r_s[@]}")" "<=" 1.3 x
  if [ -n "$before" ]; then
    printf '%d files: before %s s (median), / cp -r + sync %s; pellwick / before %s (median of the rounds)\n' \
      "$files" "$(median "${times_b[@]}")" "$(median "${r_bs[@]}")" "$(median "${r_b[@]}")"
  fi
done
echo "after: $(uptime | sed 's/.*load/load/')"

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
# the per-round ratios; the target is pellwick -r / cp -r <= 1.5.
# PELLWICK=path times another build of the program.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/bench/lib.sh"
build="$(cd "${1:-$root/build}" && pwd)"
rounds="${2:-5}"
shift $(($# > 2 ? 2 : $#))
cases=("$@")
[ ${#cases[@]} -eq 0 ] && cases=(2000:200 20000:200)
pellwick="${PELLWICK:-$build/bin/pellwick}"
work="$(mktemp -d "${BENCH_TMP:-/var/tmp}/pellwick-folder-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "cores: $(nproc); $(uptime | sed 's/.*load/load/')"
for c in "${cases[@]}"; do
  files="${c%%:*}" mib="${c##*:}"
  rm -rf "$work/in" "$work/decoded"
  "$build/bench/pellwick_make_folder_sample" "$work/in" "$files" "$mib" >/dev/null
  "$pellwick" -r "$work/in" "$work/decoded" >/dev/null
  times_p=() times_c=() times_s=() r_c=() r_s=()
  for ((i = 0; i < rounds; i++)); do
    drop_dirty
    timed "$pellwick" -r "$work/in" "$work/out-p"
    [ "$rc" -eq 0 ] || { echo "pellwick -r failed" >&2; exit 1; }
    p=$elapsed
    if [ "$i" -eq 0 ]; then
      diff -r "$work/out-p" "$work/decoded" >/dev/null || { echo "outputs differ" >&2; exit 1; }
    fi
    rm -rf "$work/out-p"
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
  done
  printf '%d files / %d MiB, %d rounds, median seconds: pellwick -r %s, cp -r %s, cp -r + sync %s\n' \
    "$files" "$mib" "$rounds" "$(median "${times_p[@]}")" "$(median "${times_c[@]}")" \
    "$(median "${times_s[@]}")"
  result "pellwick -r, $files files / cp -r" "$(median "${r_c[@]}")" "<=" 1.5 x
  result "pellwick -r, $files files / cp -r + sync" "$(median "${r_s[@]}")" "" "" x
done
echo "after: $(uptime | sed 's/.*load/load/')"

#!/usr/bin/env bash
# The single-file form against the plain copy of the same decoded bytes:
#   bench/pellwick/single_file_bench.sh [BUILD_DIR] [ROUNDS] [MIB...]
# Defaults: build/, 9 rounds, a 16 MiB and a 256 MiB sample of mixed text
# and binary data. Each round runs, in turn, `pellwick IN OUT` to a new OUT,
# `cat` of the decoded bytes into a new file, that `cat` followed by
# `sync FILE`, and `pellwick IN OUT` over an existing OUT. pellwick puts
# every OUT, new or replaced, on the disk before it reports success (the
# file flushed before its rename, the folder after), so `cat` + `sync` is
# the copy that does the same work; `cat` alone leaves its bytes to the
# system's write-back. The files are removed and the system's dirty pages
# written out between commands, outside the timing. Prints the median times
# and the median of the per-round ratios; the target is pellwick / cat <= 2.0
# (new OUT), reported against cat + sync as well.
# PELLWICK=path times another build of the program.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/bench/lib.sh"
build="$(cd "${1:-$root/build}" && pwd)"
rounds="${2:-9}"
shift $(($# > 2 ? 2 : $#))
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(16 256)
pellwick="${PELLWICK:-$build/bin/pellwick}"
work="$(mktemp -d "${BENCH_TMP:-/var/tmp}/pellwick-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "cores: $(nproc); $(uptime | sed 's/.*load/load/')"
for mib in "${sizes[@]}"; do
  "$build/bench/pellwick_make_sample" "$work/in.pk" "$mib" >/dev/null
  "$pellwick" "$work/in.pk" "$work/decoded" >/dev/null
  times_p=() times_c=() times_s=() times_o=() r_c=() r_s=() r_o=()
  for ((i = 0; i < rounds; i++)); do
    drop_dirty
    timed "$pellwick" "$work/in.pk" "$work/out-p"
    [ "$rc" -eq 0 ] || { echo "pellwick failed" >&2; exit 1; }
    p=$elapsed
    cmp -s "$work/out-p" "$work/decoded" || { echo "pellwick's output differs" >&2; exit 1; }
    rm -f "$work/out-p"
    drop_dirty
    timed sh -c 'cat "$1" > "$2"' sh "$work/decoded" "$work/out-c"
    c=$elapsed
    rm -f "$work/out-c"
    drop_dirty
    timed sh -c 'cat "$1" > "$2" && sync "$2"' sh "$work/decoded" "$work/out-s"
    s=$elapsed
    rm -f "$work/out-s"
    cp "$work/decoded" "$work/out-o"
    drop_dirty
    timed "$pellwick" "$work/in.pk" "$work/out-o"
    [ "$rc" -eq 0 ] || { echo "pellwick over an existing OUT failed" >&2; exit 1; }
    o=$elapsed
    rm -f "$work/out-o"
    times_p+=("$p") times_c+=("$c") times_s+=("$s") times_o+=("$o")
    r_c+=("$(ratio "$p" "$c")") r_s+=("$(ratio "$p" "$s")") r_o+=("$(ratio "$o" "$s")")
  done
  printf '%d MiB, %d rounds, median seconds: pellwick %s, cat %s, cat + sync %s, pellwick over an existing OUT %s\n' \
    "$mib" "$rounds" "$(median "${times_p[@]}")" "$(median "${times_c[@]}")" \
    "$(median "${times_s[@]}")" "$(median "${times_o[@]}")"
  result "pellwick IN OUT, $mib MiB / cat" "$(median "${r_c[@]}")" "<=" 2.0 x
  result "pellwick IN OUT, $mib MiB / cat + sync" "$(median "${r_s[@]}")" "" "" x
  result "pellwick IN OUT over OUT, $mib MiB / cat + sync" "$(median "${r_o[@]}")" "" "" x
done
echo "after: $(uptime | sed 's/.*load/load/')"

#!/usr/bin/env bash
# The single-file form against the plain copy of the same decoded bytes:
#   bench/pellwick/single_file_bench.sh [BUILD_DIR] [ROUNDS] [MIB...]
# Defaults: build/, 9 rounds, a 16 MiB and a 256 MiB sample of mixed text
# and binary data. Each round runs, in turn, `pellwick IN OUT`, `cat` of
# the decoded bytes into a file, and that `cat` followed by `sync FILE`
# (pellwick flushes its output to the disk before it puts it in place; cat
# does not). Every command writes a new file; the files are removed and the
# system's dirty pages written out between commands, outside the timing.
# Prints the median times and the median of the per-round ratios; the target
# is pellwick / cat <= 2.0.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/bench/lib.sh"
build="$(cd "${1:-$root/build}" && pwd)"
rounds="${2:-9}"
shift $(($# > 2 ? 2 : $#))
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(16 256)
pellwick="$build/bin/pellwick"
work="$(mktemp -d "${BENCH_TMP:-/var/tmp}/pellwick-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "cores: $(nproc); $(uptime | sed 's/.*load/load/')"
for mib in "${sizes[@]}"; do
  "$build/bench/pellwick_make_sample" "$work/in.pk" "$mib" >/dev/null
  "$pellwick" "$work/in.pk" "$work/decoded" >/dev/null
  times_p=() times_c=() times_s=() r_c=() r_s=()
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
    times_p+=("$p") times_c+=("$c") times_s+=("$s")
    r_c+=("$(ratio "$p" "$c")") r_s+=("$(ratio "$p" "$s")")
  done
  printf '%d MiB, %d rounds, median seconds: pellwick %s, cat %s, cat + sync %s\n' "$mib" \
    "$rounds" "$(median "${times_p[@]}")" "$(median "${times_c[@]}")" "$(median "${times_s[@]}")"
  result "pellwick IN OUT, $mib MiB / cat" "$(median "${r_c[@]}")" "<=" 2.0 x
  result "pellwick IN OUT, $mib MiB / cat + sync" "$(median "${r_s[@]}")" "" "" x
done
echo "after: $(uptime | sed 's/.*load/load/')"

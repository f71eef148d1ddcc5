#!/usr/bin/env bash
# Peak resident memory of the real pellwick program on a large output,
# measured with /usr/bin/time -v (Debian package "time"):
#   bench/pellwick/peak_memory.sh [MIB...]      (default 64 and 256 MiB of output)
# On one processor pellwick decodes with the one-thread decoder (target:
# under 4 MiB); on all of them a big stream is decoded in pieces, and the
# memory is that of the pieces in flight, bounded whatever the size (their
# buffers take about 34 MiB when every page of them has been used; target:
# at most 40 MiB).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/bench/lib.sh"
build="${BUILD_DIR:-$root/build}"
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(64 256)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
first_cpu="$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')"

peak() { # CMD... -> KiB
  /usr/bin/time -v "$@" >"$work/stdout" 2>"$work/time"
  grep -q "Exit status: 0" "$work/time" || { cat "$work/time" >&2; exit 1; }
  sed -n 's/.*Maximum resident set size (kbytes): *//p' "$work/time"
}

for mib in "${sizes[@]}"; do
  "$build/bench/pellwick_make_sample" "$work/big.pk" "$mib" >/dev/null
  one=$(peak taskset -c "$first_cpu" "$build/bin/pellwick" "$work/big.pk" "$work/big.out")
  rm -f "$work/big.out"
  all=$(peak "$build/bin/pellwick" "$work/big.pk" "$work/big.out")
  rm -f "$work/big.out"
  echo "$mib MiB of output: one processor $one KiB, $(nproc) processors $all KiB"
  echo "result|pellwick peak memory, $mib MiB output, one processor|$one|<=|4096|KiB"
  result "pellwick peak memory, $mib MiB output, in pieces" "$all" "<=" 40960 KiB
done

#!/usr/bin/env bash
# Peak resident memory of the real pellwick program on a large output,
# measured with /usr/bin/time -v (Debian package "time"). Target: < 4 MiB.
#   bench/pellwick/peak_memory.sh [MIB]      (default 256 MiB of output)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
mib="${1:-256}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bench/pellwick_make_sample" "$work/big.pk" "$mib"
/usr/bin/time -v "$build/bin/pellwick" "$work/big.pk" "$work/big.out" >"$work/stdout" 2>"$work/time"
tail -n 2 "$work/stdout"
grep -E "Maximum resident set size|Elapsed \(wall clock\)|Exit status" "$work/time"
kib=$(sed -n 's/.*Maximum resident set size (kbytes): *//p' "$work/time")
echo "result|pellwick peak memory, $mib MiB output|$kib|<=|4096|KiB"

#!/usr/bin/env bash
# The folder form against the single-file form run once per file from a
# shell loop, on the same tree in the same run:
#   bench/pellwick/folder_bench.sh [BUILD_DIR] [FILES] [TOTAL_MIB]
# Defaults: build/, 2000 files, 200 MiB of decoded output. Prints both times
# and their ratio (folder / loop); the target is at most 0.5 on 2 cores.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
files="${2:-2000}"
mib="${3:-200}"
pellwick="$build/bin/pellwick"
make="$build/bench/pellwick_make_folder_sample"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$make" "$work/in" "$files" "$mib"
echo "cores: $(nproc)"

now() { date +%s.%N; }

start=$(now)
"$pellwick" -r "$work/in" "$work/out-folder" >/dev/null
folder=$(echo "$(now) - $start" | bc -l)

# The loop gets its folders made beforehand, outside the timing.
(cd "$work/in" && find . -type d -exec mkdir -p "$work/out-loop/{}" \;)
start=$(now)
(cd "$work/in" && find . -type f | while IFS= read -r f; do
  "$pellwick" "$f" "$work/out-loop/$f" >/dev/null
done)
loop=$(echo "$(now) - $start" | bc -l)

diff -r "$work/out-folder" "$work/out-loop" >/dev/null || { echo "outputs differ" >&2; exit 1; }
printf 'pellwick -r:      %.2f s\n' "$folder"
printf 'single-file loop: %.2f s\n' "$loop"
printf 'ratio:            %.3f (target <= 0.5)\n' "$(echo "$folder / $loop" | bc -l)"
printf 'result|pellwick -r / single-file loop, %s files|%.3f|<=|0.5|x\n' "$files" \
  "$(echo "$folder / $loop" | bc -l)"

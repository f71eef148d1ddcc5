#!/usr/bin/env bash
# Decodes the same PK01 files with the Linux pellwick and with pellwick.exe
# under Wine and fails unless both write the same bytes, end with the same
# status and print the same texts (CR LF line ends on Windows aside). The
# files: every stream of the fuzz corpus in a container (good, damaged and
# cut-short ones), and large text and binary containers made by the
# benchmark's sample maker when the native build has it.
#   scripts/compare-pellwick.sh NATIVE_BUILD WINDOWS_BUILD
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
native="$(cd "${1:?usage: compare-pellwick.sh NATIVE_BUILD WINDOWS_BUILD}" && pwd)"
windows="$(cd "${2:?usage: compare-pellwick.sh NATIVE_BUILD WINDOWS_BUILD}" && pwd)"
linux_program="$native/bin/pellwick"
windows_program="$windows/bin/pellwick.exe"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/linux" "$work/windows"

for stream in "$root"/fuzz/pellwick/corpus/*; do
  name="$(basename "$stream")"
  size=$(stat -c %s "$stream")
  { printf 'PK01'; printf "\\x$(printf %02x $((size & 255)))\\x$(printf %02x $(((size >> 8) & 255)))\\x00\\x00"
    printf '\x00\x00\x00\x00'; cat "$stream"; } >"$work/in/$name.pk"
done
if [ -x "$native/bench/pellwick_make_sample" ]; then
  "$native/bench/pellwick_make_sample" "$work/in/large-binary.pk" 16 binary >/dev/null
  "$native/bench/pellwick_make_sample" "$work/in/large-ascii.pk" 16 ascii >/dev/null
fi

count=0
for file in "$work"/in/*.pk; do
  name="$(basename "$file" .pk)"
  linux_status=0
  (cd "$work/in" && "$linux_program" "$name.pk" "../linux/$name.out" >"$work/linux/$name.txt" 2>/dev/null) ||
    linux_status=$?
  windows_status=0
  (cd "$work/in" && "$root/cmake/wine-run.sh" "$windows_program" "$name.pk" "..\\windows\\$name.out" \
    >"$work/windows/$name.txt" 2>/dev/null) || windows_status=$?
  [ "$linux_status" -eq "$windows_status" ] ||
    { echo "compare-pellwick: $name: status $linux_status on Linux, $windows_status on Windows" >&2; exit 1; }
  if [ -f "$work/linux/$name.out" ] || [ -f "$work/windows/$name.out" ]; then
    cmp "$work/linux/$name.out" "$work/windows/$name.out" >&2 ||
      { echo "compare-pellwick: $name: the outputs differ" >&2; exit 1; }
  fi
  sed "s#\\.\\./linux/#OUT/#; s#\\.\\.\\\\windows\\\\#OUT/#" "$work/linux/$name.txt" >"$work/a.txt"
  tr -d '\r' <"$work/windows/$name.txt" | sed "s#\\.\\./linux/#OUT/#; s#\\.\\.\\\\windows\\\\#OUT/#" >"$work/b.txt"
  cmp -s "$work/a.txt" "$work/b.txt" ||
    { echo "compare-pellwick: $name: the texts differ" >&2; diff "$work/a.txt" "$work/b.txt" >&2; exit 1; }
  count=$((count + 1))
done
echo "compare-pellwick: $count PK01 files decode to the same bytes, statuses and texts on Linux and Windows"

#!/usr/bin/env bash
# pellwick.exe under Wine on a console of its own, as Explorer starts it for
# two files dropped on it: Wine gives a program a console of its own with
# input when it runs on a terminal, so the program runs under `script` (a
# pseudo-terminal), which types the keys fed to it. Checks, with an existing
# output: the question is asked, N keeps the output (status 12, nothing
# written), Y replaces it; a new output asks nothing; and started without a
# console (as from a script or the studio) the output is replaced without a
# question. Each run ends by waiting for a key, which the next key typed
# gives it.
#   scripts/check-windows-console.sh BUILD_DIR   (the Windows build folder)
set -euo pipefail
build="$(cd "${1:?usage: check-windows-console.sh BUILD_DIR}" && pwd)"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exe="$build/bin/pellwick.exe"
[ -f "$exe" ] || { echo "check-windows-console: $exe was not built" >&2; exit 1; }
if ! command -v script >/dev/null; then
  echo "check-windows-console: skipped: no 'script' command (util-linux) to give pellwick a terminal"
  exit 0
fi

work="$(mktemp -d "$build/console-check.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
# A container of 13 bytes, "AIAIAIAIAIAIA".
container() { printf 'PK01\x0d\x00\x00\x00\x00\x00\x00\x00\x00\x04\x82\x24\x25\x8f\x80\x7f'; }
decoded=AIAIAIAIAIAIA
old="the player's second dropped file"
failures=0
fail() {
  echo "check-windows-console: $1" >&2
  failures=$((failures + 1))
}

# Runs pellwick.exe in.pk out.bin on a terminal of its own, typing KEY again
# and again (the question drops keys typed before it); prints the console's
# text without its cursor moves and returns pellwick's status.
on_own_console() {
  local key="$1"
  rm -f transcript
  set +e
  (for _ in $(seq 60); do printf '%s' "$key" 2>/dev/null || exit 0; sleep 0.25; done) |
    timeout 60 script -qec "'$root/cmake/wine-run.sh' '$exe' in.pk out.bin" transcript >/dev/null 2>&1
  local status=${PIPESTATUS[1]}
  set -e
  sed -e 's/\x1b\[1C/ /g' -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\r//g' transcript > text
  return $status
}

check() { # WHAT STATUS EXPECTED_STATUS OUT_BYTES EXPECTED_BYTES
  [ "$2" -eq "$3" ] || fail "$1: status $2, expected $3"
  [ "$4" = "$5" ] || fail "$1: out.bin holds '$4', expected '$5'"
}

container > in.pk
printf '%s' "$old" > out.bin
status=0; on_own_console n || status=$?
check "own console, N" "$status" 12 "$(cat out.bin)" "$old"
grep -q "out.bin exists already. Replace it with the decoded in.pk?" text || fail "own console, N: no question"
grep -q "out.bin was left as it was; nothing was written." text || fail "own console, N: not told"
grep -q "Press any key to close this window." text || fail "own console, N: the console did not wait"
[ -z "$(ls | grep -i pellwick-part || true)" ] || fail "own console, N: a part file was left"

status=0; on_own_console y || status=$?
check "own console, Y" "$status" 0 "$(cat out.bin)" "$decoded"
grep -q "Replacing out.bin." text || fail "own console, Y: not told"

rm -f out.bin
status=0; on_own_console n || status=$?
check "own console, new output" "$status" 0 "$(cat out.bin 2>/dev/null)" "$decoded"
! grep -q "exists already" text || fail "own console, new output: asked"

printf '%s' "$old" > out.bin
set +e
"$root/cmake/wine-run.sh" "$exe" in.pk out.bin < /dev/null > text 2>&1
status=$?
set -e
check "no console of its own" "$status" 0 "$(cat out.bin)" "$decoded"
! grep -q "exists already" text || fail "no console of its own: asked"

if [ "$failures" -gt 0 ]; then
  echo "check-windows-console: $failures failures" >&2
  exit 1
fi
echo "check-windows-console: pellwick.exe on a console of its own asks before replacing (N keeps, Y replaces, a new output and a run without a console of its own ask nothing)"

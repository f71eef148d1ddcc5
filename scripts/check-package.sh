#!/usr/bin/env bash
# Builds the Linux .deb from the native build folder, unpacks its contents
# into a scratch root and runs each installed program once: pellwick prints
# its banner and usage, the windows start on the offscreen platform and are
# still running when they are stopped after a few seconds.
#   scripts/check-package.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: check-package.sh BUILD_DIR}" && pwd)"
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls "$build"/packages/*.deb | head -n 1)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"
echo "Linux package: $deb"
dpkg-deb -c "$deb" | awk '{print "  " $6}' | grep -v '/$'

fail() { echo "check-package: $*" >&2; exit 1; }
bin="$scratch/usr/bin"
for f in pellwick seedwright quillmere; do [ -x "$bin/$f" ] || fail "usr/bin/$f is missing"; done
for f in seedwright quillmere; do
  [ -f "$scratch/usr/share/applications/$f.desktop" ] || fail "the desktop entry of $f is missing"
  [ -f "$scratch/usr/share/icons/hicolor/128x128/apps/$f.png" ] || fail "the icon of $f is missing"
done

status=0
out="$("$bin/pellwick" --help 2>/dev/null)" || status=$?
[ "$status" -eq 0 ] || fail "installed pellwick --help ended with $status"
grep -q '^Usage: pellwick \[infile\] \[outfile\]$' <<<"$out" || fail "installed pellwick printed no usage"
echo "  pellwick --help: usage printed"

# The console fronts print their usage.
for program in quillmere-cli seedwright-names; do
  [ -x "$bin/$program" ] || fail "usr/bin/$program is missing"
  "$bin/$program" --help >"$scratch/$program.log" 2>&1 ||
    { cat "$scratch/$program.log" >&2; fail "installed $program --help failed"; }
  grep -qi usage "$scratch/$program.log" || fail "installed $program --help printed no usage"
  echo "  $program --help: usage printed"
done

# The window programs: started in an empty folder, they must still be running
# after 5 seconds (a missing library or plugin ends them at once).
work="$scratch/work"
mkdir -p "$work"
for program in seedwright quillmere; do
  status=0
  (cd "$work" && QT_QPA_PLATFORM=offscreen timeout 5 "$bin/$program" >"$scratch/$program.log" 2>&1) ||
    status=$?
  if [ "$status" -ne 124 ]; then
    cat "$scratch/$program.log" >&2
    fail "installed $program ended with status $status before it was stopped"
  fi
  echo "  $program: window started on the offscreen platform"
done
echo "check-package: the installed programs run"

#!/usr/bin/env bash
# Builds the Linux .deb from the native build folder, checks it with lintian
# (no error, no warning), unpacks its contents into a scratch root, checks
# the documents, manual pages and sample maps it carries and runs each
# installed program once: the console programs print their usage, the
# windows start on the offscreen platform and are still running when they
# are stopped after a few seconds.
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

# Debian's own checks: no error and no warning may be left.
command -v lintian >/dev/null || fail "lintian is not installed (scripts/deps.sh installs it)"
status=0
lintian --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges' "$scratch/lintian.log" | sed 's/^/  lintian: /' || true
[ "$status" -eq 0 ] || fail "lintian reports errors or warnings"
echo "  lintian: no error, no warning"

bin="$scratch/usr/bin"
for f in pellwick seedwright quillmere; do [ -x "$bin/$f" ] || fail "usr/bin/$f is missing"; done
doc="$scratch/usr/share/doc/dunmarrow-toolkit"
[ -f "$doc/copyright" ] || fail "the copyright file is missing"
zcat "$doc/changelog.gz" | head -n 1 | grep -q '^dunmarrow-toolkit (' || fail "the changelog is missing"
for f in pellwick seedwright-names quillmere-cli quillmere; do
  zcat "$scratch/usr/share/man/man1/$f.1.gz" | grep -q '^\.SH NAME' || fail "the manual page of $f is missing"
done
samples="$scratch/usr/share/seedwright/sample-maps"
[ -f "$samples/Dunmarrow2PM0.ini" ] && [ -f "$samples/Dunmarrow8PM8.ini" ] ||
  fail "the sample seed maps are missing from usr/share/seedwright/sample-maps"
for f in seedwright quillmere; do
  [ -f "$scratch/usr/share/applications/$f.desktop" ] || fail "the desktop entry of $f is missing"
  [ -f "$scratch/usr/share/icons/hicolor/128x128/apps/$f.png" ] || fail "the icon of $f is missing"
done

status=0
out="$("$bin/pellwick" --help 2>/dev/null)" || status=$?
[ "$status" -eq 1 ] || fail "installed pellwick --help ended with $status"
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

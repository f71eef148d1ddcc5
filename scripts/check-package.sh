#!/usr/bin/env bash
# Builds the Linux .deb from the native build folder, checks it with lintian
# (no error, no warning), unpacks its contents into a scratch root, checks
# the documents and manual pages it carries (and that it carries no stand-in
# map) and runs each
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
for f in pellwick seedwright-names quillmere-cli quillmere seedwright; do
  zcat "$scratch/usr/share/man/man1/$f.1.gz" | grep -q '^\.SH NAME' || fail "the manual page of $f is missing"
done
# No stand-in map travels in the package: the game cannot open them.
if dpkg-deb -c "$deb" | grep -q 'Dunmarrow[0-9]*PM[0-9]*\.ini'; then
  fail "the package carries stand-in seed maps"
fi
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
# after 5 seconds (a missing library or plugin ends them at once). Their home
# folder is a scratch one.
home="$scratch/home"
mkdir -p "$home"
as_player() { (cd "$1" && shift && env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" QT_QPA_PLATFORM=offscreen "$@"); }
work="$scratch/work"
mkdir -p "$work"
for program in seedwright quillmere; do
  status=0
  as_player "$work" timeout 5 "$bin/$program" >"$scratch/$program.log" 2>&1 || status=$?
  if [ "$status" -ne 124 ]; then
    cat "$scratch/$program.log" >&2
    fail "installed $program ended with status $status before it was stopped"
  fi
  echo "  $program: window started on the offscreen platform"
done

# Started outside a folder of seed maps, the installed map tool works in the
# user's data folder, which it makes, and brings no stand-in map into it.
user="$home/.local/share/seedwright"
[ -d "$user" ] || fail "the installed seedwright made no working folder in $user"
if ls "$user"/*.ini "$user"/*.bak >/dev/null 2>&1; then
  fail "the installed seedwright put maps into $user: $(ls "$user")"
fi
echo "  seedwright: works in the user's data folder, no stand-in maps put there"

# A player's first map without a window: a seed map imported from a map
# pack (under another name), a blank map generated from it.
pack="$scratch/Map Pack"
game="$home/Games/Scenarios"
mkdir -p "$pack" "$game"
cp "$build/sample-data/seedmaps/Dunmarrow3PM1.ini" "$pack/Three and one.scn"
printf '%s\r\n' "$game" >"$user/Vostrel1.ini"
as_player "$work" "$bin/seedwright" --import-seed-maps "$pack" >"$scratch/import.log" 2>&1 ||
  { cat "$scratch/import.log" >&2; fail "installed seedwright --import-seed-maps failed"; }
cmp -s "$pack/Three and one.scn" "$user/Dunmarrow3PM1.ini" ||
  { cat "$scratch/import.log" >&2; fail "the imported seed map is not $user/Dunmarrow3PM1.ini"; }
as_player "$work" "$bin/seedwright" --generate-map 3 1 "First Map" >"$scratch/generate.log" 2>&1 ||
  { cat "$scratch/generate.log" >&2; fail "installed seedwright --generate-map failed"; }
cmp -s "$pack/Three and one.scn" "$game/First Map.scn" || fail "no First Map.scn in $game"
echo "  seedwright: a seed map imported from a map pack, a blank map generated from it"
rm -rf "$user"

# The demo is the demo's own: its folder says so, its settings lead to its
# own game folders.
status=0
as_player "$work" timeout 5 "$bin/seedwright" --demo >"$scratch/demo.log" 2>&1 || status=$?
[ "$status" -eq 124 ] || { cat "$scratch/demo.log" >&2; fail "seedwright --demo ended with status $status"; }
demo="$home/.local/share/seedwright-demo"
[ -f "$demo/THIS IS A DEMO.txt" ] && [ -f "$demo/Dunmarrow2PM0.ini" ] ||
  fail "seedwright --demo made no demo folder in $demo"
grep -q "^$demo/Game/Scenarios" "$demo/Vostrel1.ini" || fail "the demo's Scenarios folder is not its own"
echo "  seedwright --demo: a demo folder of its own, with its own game folders"

# Started in a system folder (by root, who could write there), the map tool
# creates, renames and removes nothing there, not even to try whether it can.
if [ "$(id -u)" -eq 0 ] && command -v strace >/dev/null; then
  rm -rf "$user"
  status=0
  as_player /usr/share strace -f -qq -o "$scratch/strace.log" \
    -e trace=open,openat,creat,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat,chdir \
    timeout 5 "$bin/seedwright" >"$scratch/seedwright-root.log" 2>&1 || status=$?
  [ "$status" -eq 124 ] || { cat "$scratch/seedwright-root.log" >&2; fail "seedwright in /usr/share ended with status $status"; }
  # Relative names count while the current folder is still /usr/share.
  writes="$(awk '/ chdir\(/ { moved = 1 }
    /O_CREAT|O_WRONLY|O_RDWR| creat\(| mkdir| rename| unlink/ {
      if ($0 ~ /"\/usr\// || (!moved && $0 ~ /\((AT_FDCWD, )?"[^\/]/)) print }' "$scratch/strace.log")"
  [ -z "$writes" ] || { echo "$writes" >&2; fail "seedwright run as root touched files under /usr"; }
  [ -d "$user" ] || fail "seedwright in /usr/share did not work in $user"
  echo "  seedwright as root in /usr/share: nothing written or probed there, works in the user's folder"
fi
echo "check-package: the installed programs run"

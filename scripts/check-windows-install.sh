#!/usr/bin/env bash
# Installs the Windows installer of the build silently into the build's Wine
# prefix, as a player without administrator rights would, runs each installed
# program once, imports a seed map and generates a first map with the
# installed map tool, uninstalls silently and checks what is left: the
# player's own files stay; nothing that was installed, and none of the
# programs' own working files, does.
#   scripts/check-windows-install.sh WINDOWS_BUILD_DIR
# Run by scripts/windows-pass.sh (which keeps Wine's server running).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:?usage: check-windows-install.sh WINDOWS_BUILD_DIR}" && pwd)"
export WINE_RUN_STATE="${WINE_RUN_STATE:-$build/wine}"
wine_run="$root/cmake/wine-run.sh"
fail() { echo "check-windows-install: $*" >&2; exit 1; }

setup="$(ls "$build"/packages/*-setup.exe 2>/dev/null | head -n 1)"
[ -n "$setup" ] || fail "no installer in $build/packages"
stage="$build/installer/stage"
[ -d "$stage" ] || fail "no staged tree in $stage"

# A Windows path of the prefix as a path here.
unix_path() { "$wine_run" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
windows_var() { "$wine_run" cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\DunmarrowToolkit'

local_app_data="$(unix_path "$(windows_var LOCALAPPDATA)")"
app_data="$(unix_path "$(windows_var APPDATA)")"
start_menu="$(unix_path "$(windows_var APPDATA)")/Microsoft/Windows/Start Menu/Programs/Dunmarrow Toolkit"
dir="$local_app_data/Programs/Dunmarrow Toolkit"
[ -n "$local_app_data" ] && [ -d "$local_app_data" ] || fail "no %LOCALAPPDATA% in the Wine prefix"

# A clean start: what an earlier run may have left goes first (also the
# studio's per-user folder, which the tests before may have used).
rm -rf "$dir" "$start_menu" "$app_data/Quillmere"
"$wine_run" reg delete "$key" /f >/dev/null 2>&1 || true

echo "Installer: $setup"
"$wine_run" "$setup" /S || fail "the silent install ended with status $?"

for f in "$stage"/*; do
  name="$(basename "$f")"
  cmp -s "$f" "$dir/$name" || fail "$name is not installed in $dir"
done
[ -f "$dir/uninstall.exe" ] || fail "the uninstaller is missing"
# The window programs of this build (none when it was made without Qt).
windows=()
for program in seedwright quillmere; do
  [ -f "$stage/$program.exe" ] && windows+=("$program")
done
for program in "${windows[@]}"; do
  link="$(tr '[:lower:]' '[:upper:]' <<<"${program:0:1}")${program:1}"
  [ -f "$start_menu/$link.lnk" ] || fail "the Start menu entry $link is missing"
done
"$wine_run" reg query "$key" /v DisplayName 2>/dev/null | grep -q 'Dunmarrow Toolkit' ||
  fail "no entry in the user's list of installed apps"
echo "  installed into %LOCALAPPDATA%\\Programs\\Dunmarrow Toolkit, Start menu entries and apps list entry present"

# Each program once, from the folder the Start menu starts it in.
for program in pellwick seedwright-names quillmere-cli; do
  status=0
  out="$(cd "$dir" && "$wine_run" "$dir/$program.exe" --version 2>&1)" || status=$?
  [ "$status" -eq 0 ] && [ -n "$out" ] || { echo "$out" >&2; fail "installed $program --version ended with status $status"; }
  echo "  $program --version: $(head -n 1 <<<"$out" | tr -d '\r')"
done
# A window program is started headless and must still be running when it is
# stopped (a missing plugin or a crash at start-up ends it at once).
run_window() {
  local program="$1" status=0
  (cd "$dir" && QT_QPA_PLATFORM=offscreen timeout 15 "$wine_run" "$dir/$program.exe" >"$build/installer/$program.log" 2>&1) ||
    status=$?
  if [ "$status" -ne 124 ]; then
    cat "$build/installer/$program.log" >&2
    fail "installed $program ended with status $status before it was stopped"
  fi
}
for program in "${windows[@]}"; do
  run_window "$program"
  echo "  $program: window started on the offscreen platform, stopped after 15 s"
done

# A player's first map on Windows, headless: the installer carries no seed
# map, so one is imported from a map pack (under another name), then a blank
# map is generated from it into the Scenarios folder the settings name.
if [ -f "$stage/seedwright.exe" ]; then
  drive_c="$(unix_path 'C:\')"
  pack="$drive_c/seedwright-check/Map Pack"
  game="$drive_c/seedwright-check/Scenarios"
  rm -rf "$drive_c/seedwright-check"
  mkdir -p "$pack" "$game"
  cp "$build/sample-data/seedmaps/Dunmarrow2PM1.ini" "$pack/Duel with a guard.scn"
  printf 'C:\\seedwright-check\\Scenarios\r\n' >"$dir/Vostrel1.ini"
  status=0
  (cd "$dir" && "$wine_run" "$dir/seedwright.exe" --import-seed-maps 'C:\seedwright-check\Map Pack' \
    >"$build/installer/import.log" 2>&1) || status=$?
  [ "$status" -eq 0 ] || { cat "$build/installer/import.log" >&2; fail "seedwright --import-seed-maps ended with status $status"; }
  cmp -s "$pack/Duel with a guard.scn" "$dir/Dunmarrow2PM1.ini" ||
    { cat "$build/installer/import.log" >&2; fail "the imported seed map is not Dunmarrow2PM1.ini"; }
  (cd "$dir" && "$wine_run" "$dir/seedwright.exe" --generate-map 2 1 "First Map" \
    >"$build/installer/generate.log" 2>&1) || status=$?
  [ "$status" -eq 0 ] || { cat "$build/installer/generate.log" >&2; fail "seedwright --generate-map ended with status $status"; }
  cmp -s "$pack/Duel with a guard.scn" "$game/First Map.scn" || fail "no First Map.scn in C:\seedwright-check\Scenarios"
  echo "  seedwright: a seed map imported from a map pack, a blank map generated from it"
  # The working copy the generation made stays for the uninstaller.
  rm -rf "$drive_c/seedwright-check" "$dir/Dunmarrow2PM1.ini" "$dir/Vostrel1.ini"
fi

# In a program folder the player cannot write (installed for all users), the
# programs work in the player's data folder and add nothing to their own.
if [ ${#windows[@]} -gt 0 ]; then
  before="$(cd "$dir" && find . | sort)"
  chmod -R a-w "$dir"
  rm -rf "$local_app_data/seedwright"
  for program in "${windows[@]}"; do run_window "$program"; done
  chmod -R u+w "$dir"
  [ "$(cd "$dir" && find . | sort)" = "$before" ] || fail "a program wrote into its read-only folder"
  if [ -f "$stage/seedwright.exe" ]; then
    [ -d "$local_app_data/seedwright" ] || fail "seedwright made no working folder in %LOCALAPPDATA%"
  fi
  echo "  read-only program folder: nothing written there, seedwright works in %LOCALAPPDATA%\\seedwright"
fi

# A map of the player's own in the program folder must survive the uninstall.
printf 'player map\r\n' >"$dir/MyOwnMap.ini"
mkdir -p "$dir/My maps"
printf 'kept\r\n' >"$dir/My maps/Keep.ini"

# The programs' own working files, which the uninstaller removes: the
# studio's, made by a conversion of the installed quillmere-cli in its
# per-user folder, and the dialogs' folders as the studio keeps them; the
# map tool's working copy and the Name Editor's copy of it where the map
# tool works (its folder, or its per-user folder), beside the player's
# settings, seed map and Quick Name map there, which stay.
studio_data="$app_data/Quillmere"
tools_data="$local_app_data/seedwright"
image="$(unix_path 'C:\')/studio-check.tga"
# An uncompressed true-colour TGA of 1 x 1 pixel.
printf '\0\0\2\0\0\0\0\0\0\0\0\0\1\0\1\0\30\0\1\2\3' >"$image"
status=0
(cd "$dir" && "$wine_run" "$dir/quillmere-cli.exe" --to-sst 'C:\studio-check.tga' 'C:\studio-check.sst' \
  >"$build/installer/to-sst.log" 2>&1) || status=$?
[ "$status" -eq 0 ] || { cat "$build/installer/to-sst.log" >&2; fail "quillmere-cli --to-sst ended with status $status"; }
rm -f "$image" "$(unix_path 'C:\')/studio-check.sst"
[ -f "$studio_data/tmptga.sst" ] || fail "the studio made no working file in %APPDATA%\\Quillmere"
printf '[folders]\r\ntextures=C:\\\\Games\r\n' >"$studio_data/quillmere.ini"
mkdir -p "$tools_data"
# Killed runs' files: the Name Editor's copy and a safe write's part file.
for folder in "$dir" "$tools_data"; do
  [ -e "$folder/tempnames.ini" ] || printf 'working copy\r\n' >"$folder/tempnames.ini"
  printf 'working copy\r\n' >"$folder/tempnames.ini.tmp"
  printf 'working copy\r\n' >"$folder/tempnames.ini.4711.tmp"
  printf 'working copy\r\n' >"$folder/Dunmarrow2PM0.ini.4711-2.seedwright-part"
done
printf 'C:\\Games\\Scenarios\r\n' >"$tools_data/Vostrel1.ini"
printf 'seed map\r\n' >"$tools_data/Dunmarrow2PM0.ini"
printf 'quick name map\r\n' >"$tools_data/My Map.bak"

# The uninstaller copies itself away and returns at once; wait for it.
"$wine_run" "$dir/uninstall.exe" /S || fail "the silent uninstall ended with status $?"
for _ in $(seq 1 120); do
  [ ! -e "$dir/uninstall.exe" ] && ! "$wine_run" reg query "$key" >/dev/null 2>&1 && break
  sleep 0.5
done
[ ! -e "$dir/uninstall.exe" ] || fail "the uninstaller did not finish"
if "$wine_run" reg query "$key" >/dev/null 2>&1; then fail "the apps list entry is still there"; fi
[ ! -e "$start_menu" ] || fail "the Start menu folder is still there: $(ls "$start_menu")"
for f in "$stage"/*; do
  [ ! -e "$dir/$(basename "$f")" ] || fail "$(basename "$f") was not removed"
done
[ "$(cat "$dir/MyOwnMap.ini")" = $'player map\r' ] || fail "the player's map was not kept"
[ -f "$dir/My maps/Keep.ini" ] || fail "the player's folder was not kept"
for folder in "$dir" "$tools_data"; do
  for f in tempnames.ini tempnames.ini.tmp tempnames.ini.4711.tmp \
    Dunmarrow2PM0.ini.4711-2.seedwright-part; do
    [ ! -e "$folder/$f" ] || fail "the map tool's working file $folder/$f was not removed"
  done
done
[ ! -e "$studio_data" ] || fail "the studio's working files were not removed: $(ls "$studio_data")"
for f in Vostrel1.ini Dunmarrow2PM0.ini "My Map.bak"; do
  [ -f "$tools_data/$f" ] || fail "the player's $f in %LOCALAPPDATA%\\seedwright was not kept"
done
echo "  the programs' working files removed (the program folder, %APPDATA%\\Quillmere," \
  "%LOCALAPPDATA%\\seedwright); the player's settings, seed map and Quick Name map kept"
echo "  uninstalled; left in the folder (the player's and the programs' own files):"
(cd "$dir" && find . -mindepth 1 | sort | sed 's/^\.\//    /')
echo "check-windows-install: installed, ran, uninstalled"

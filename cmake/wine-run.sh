#!/usr/bin/env bash
# Runs a Windows program under Wine for the tests of the Windows pass:
#   cmake/wine-run.sh PROGRAM.exe [ARGUMENTS...]
#   cmake/wine-run.sh --start-server   keep Wine's server running (needs
#   cmake/wine-run.sh --stop-server    WINE_RUN_STATE); each program then
#                                      starts in a fraction of the time
#
# The Wine prefix is private to the build folder (WINE_RUN_STATE, else
# wine/ beside the folder of the program's folder, that is the build folder)
# and prepared once with `wineboot --init`; a lock keeps parallel tests from
# preparing it twice. The program runs without the capabilities that let root
# ignore file permissions, so read-only files behave as they do for players.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: wine-run.sh PROGRAM.exe [ARGUMENTS...]" >&2; exit 2; }
program="$1"
shift

wine="${WINE:-}"
if [ -z "$wine" ]; then
  for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then wine="$candidate"; break; fi
  done
fi
[ -n "$wine" ] || { echo "wine-run.sh: Wine not found (scripts/deps.sh installs wine64)" >&2; exit 2; }

wineserver="$(dirname "$wine")/wineserver"
[ -x "$wineserver" ] || wineserver="$(command -v wineserver || echo wineserver)"

case "$program" in
  --start-server | --stop-server)
    [ -n "${WINE_RUN_STATE:-}" ] || { echo "wine-run.sh: $program needs WINE_RUN_STATE" >&2; exit 2; } ;;
esac
state="${WINE_RUN_STATE:-$(cd "$(dirname "$program")/.." && pwd)/wine}"
mkdir -p "$state"
export WINEPREFIX="$state/prefix"
# Wine wants a home folder; CI may start without one.
export HOME="${HOME:-$state}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# No display: Wine must not try to open windows or dialogs (unless one is
# asked for with WINE_RUN_DISPLAY, for screenshots under Xvfb).
unset DISPLAY WAYLAND_DISPLAY
[ -n "${WINE_RUN_DISPLAY:-}" ] && export DISPLAY="$WINE_RUN_DISPLAY"
# Wine hands no QT_* variable to a Windows program, but passes WINEQT_* on
# as QT_*: the Qt windows of the tests run on the offscreen platform, which
# takes its fonts from a folder (Liberation, Z: being the root folder).
if [ -n "${QT_QPA_PLATFORM:-}" ]; then
  export WINEQT_QPA_PLATFORM="$QT_QPA_PLATFORM"
  if [ -z "${WINEQT_QPA_FONTDIR:-}" ]; then
    fonts="${QT_QPA_FONTDIR:-/usr/share/fonts/truetype/liberation}"
    export WINEQT_QPA_FONTDIR="Z:${fonts//\//\\}"
  fi
fi

# The capabilities that ignore file permissions are dropped for every Wine
# process, the server included (it is the one that opens the files); as an
# ordinary user there are none to drop.
drop=()
if [ "$(id -u)" -eq 0 ]; then
  caps=-dac_override,-dac_read_search,-fowner
  drop=(setpriv "--inh-caps=$caps" "--bounding-set=$caps")
fi

if [ ! -f "$WINEPREFIX/.prepared" ]; then
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.prepared" ]; then
      "${drop[@]}" "$wine" wineboot --init >"$state/wineboot.log" 2>&1 || {
        echo "wine-run.sh: wineboot --init failed, see $state/wineboot.log" >&2
        exit 1
      }
      touch "$WINEPREFIX/.prepared"
    fi
  ) 9>"$state/prepare.lock"
fi

case "$program" in
  --start-server)
    # A server left by the preparation ends first; the new one stays.
    "$wineserver" -w
    "${drop[@]}" "$wineserver" -p600
    # Wine's own services start with the first program of a server and stay
    # as long as it runs; started here, they hold no test's output open
    # (CTest waits for every holder of a test's output before it moves on).
    "${drop[@]}" "$wine" wineboot </dev/null >/dev/null 2>&1 || true
    exit 0 ;;
  --stop-server) exec "$wineserver" -k ;;
esac
exec "${drop[@]}" "$wine" "$program" "$@"

#!/usr/bin/env bash
# Screenshots of the Name Editor window: a match and the end-of-file marker.
# Usage: screenshot-nameeditor.sh BUILD_DIR DOCS_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
mkdir -p "$2"; docs="$(cd "$2" && pwd)"
mkdir -p "$docs"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf 'SEEDMAP\x00\x01[players]\r\nslot=Player 1\r\nslot=Player 2\r\nslot=CPUpla 3\r\nslot=CPUpla 4\r\n\x00\x00[map]\r\nname=Greyfen Crossing\r\nsize=large\r\n' \
  > "$work/tempnames.ini"
cd "$work"
run() {
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bin/seedwright_nameeditor" --grab "$@"
}
run "$docs/nameeditor.png" tempnames.ini "Player 2"
run "$docs/nameeditor-eof.png" tempnames.ini "Player 9"
echo "wrote $docs/nameeditor.png $docs/nameeditor-eof.png"

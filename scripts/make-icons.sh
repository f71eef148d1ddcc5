#!/usr/bin/env bash
# Makes the Windows icons (packaging/windows/*.ico) from the 128-pixel PNG
# icons of packaging/linux/, with the sizes Explorer, the taskbar and the
# Start menu ask for. The .ico files are kept in the repository so that a
# build needs no image tools; run this again after changing a PNG icon.
#   scripts/make-icons.sh        (ImageMagick's convert; CONVERT=... to choose)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
convert="${CONVERT:-convert}"
for program in seedwright quillmere pellwick; do
  "$convert" "$root/packaging/linux/$program.png" -background none \
    -define icon:auto-resize=128,64,48,32,24,16 "$root/packaging/windows/$program.ico"
  echo "packaging/windows/$program.ico"
done

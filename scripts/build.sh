#!/usr/bin/env bash
# Configures once and builds incrementally into build/ (or $BUILD_DIR).
#   scripts/build.sh [native [cmake --build arguments...]]
# Without arguments everything is built; ./run passes the targets it needs
# (native --target quillmere pellwick ...).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ "${1:-native}" != native ]; then
  echo "build.sh: unknown build $1 (native)" >&2
  exit 2
fi
[ $# -gt 0 ] && shift
build="${BUILD_DIR:-$root/build}"
extra=()
[ "${CI:-}" = "true" ] && extra+=(-DWARNINGS_AS_ERRORS=ON)
# A compiler cache, when there is one, makes builds in several checkouts cheap.
if command -v ccache >/dev/null; then
  extra+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}"
fi
# Configuring again is cheap and picks up program folders added since the last run.
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${extra[@]}" >/dev/null
else
  cmake "$build" "${extra[@]}" >/dev/null
fi
cmake --build "$build" "$@" -- -j"$(nproc)"

#!/usr/bin/env bash
# Configures once through a preset of CMakePresets.json and builds
# incrementally.
#   scripts/build.sh [PRESET [cmake --build arguments...]]
# PRESET is native (the default), debug, asan or tsan; ./run passes the
# targets it needs (native --target quillmere pellwick ...). The build folder is
# the preset's own (build/, build-debug/, ...); $BUILD_DIR replaces build/,
# and the other presets then build beside it in $BUILD_DIR-debug, ... The
# tsan preset builds only what the ThreadSanitizer run needs (the target
# threaded_tests). CI builds with warnings as errors.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset="${1:-native}"
[ $# -gt 0 ] && shift
case "$preset" in
  native) build="${BUILD_DIR:-$root/build}" ;;
  debug | asan | tsan)
    if [ -n "${BUILD_DIR:-}" ]; then build="${BUILD_DIR%/}-$preset"; else build="$root/build-$preset"; fi ;;
  *) echo "build.sh: unknown preset $preset (native, debug, asan, tsan)" >&2; exit 2 ;;
esac
extra=()
[ "${CI:-}" = "true" ] && extra+=(-DWARNINGS_AS_ERRORS=ON)
# A compiler cache, when there is one, makes builds in several checkouts cheap.
if command -v ccache >/dev/null; then
  extra+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}"
fi
# Configuring again is cheap and picks up program folders added since the last run.
if [ ! -f "$build/CMakeCache.txt" ]; then
  (cd "$root" && cmake --preset "$preset" -B "$build" "${extra[@]}" >/dev/null)
else
  cmake "$build" "${extra[@]}" >/dev/null
fi
targets=()
[ "$preset" = "tsan" ] && targets=(--target threaded_tests)
cmake --build "$build" "${targets[@]}" "$@" -- -j"${BUILD_JOBS:-$(nproc)}"

#!/usr/bin/env bash
# The ThreadSanitizer run: builds what it needs with the tsan preset
# (build-tsan/, or $BUILD_DIR-tsan: the test executables with cases labelled
# threads and the programs they start, without Qt) and runs those cases:
# the piecewise decoder, pellwick's single-file and folder runs and its stop
# line, the texture browser's picture queue. Then the studio's folder runs
# (window tests of the native build, labelled threads) drive the
# ThreadSanitizer pellwick. Any race report fails the run.
#   scripts/tsan.sh [ctest arguments...]
# Needs the native build (scripts/build.sh) for the studio's part; without
# it that part is left out, and said so.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
native="${BUILD_DIR:-$root/build}"
if [ -n "${BUILD_DIR:-}" ]; then build="${BUILD_DIR%/}-tsan"; else build="$root/build-tsan"; fi
start=$(date +%s)

"$root/scripts/build.sh" tsan

# A report anywhere, the tests' own processes or the programs they start,
# ends that process with status 66 and leaves a file here.
reports="$build/tsan-reports"
rm -rf "$reports"
mkdir -p "$reports"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:log_path=$reports/report"

status=0
jobs="${TEST_JOBS:-$(nproc)}"
(cd "$build" && ctest --output-on-failure -j"$jobs" -L threads "$@") || status=$?

if [ -f "$native/CTestTestfile.cmake" ] && grep -q '^BUILD_GUI:BOOL=ON' "$native/CMakeCache.txt"; then
  (cd "$native" && TEST_BIN_DIR="$build/bin" QT_QPA_PLATFORM=offscreen \
    ctest --output-on-failure -j"$jobs" -L threads -LE '^core$' "$@") || status=$?
else
  echo "tsan: no native build with the windows in $native: the studio's folder runs were not run"
fi

if compgen -G "$reports/report*" >/dev/null; then
  echo "tsan: ThreadSanitizer reports:" >&2
  cat "$reports"/report* >&2
  status=1
fi
echo "ThreadSanitizer run: $(( $(date +%s) - start )) s"
exit $status

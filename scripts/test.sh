#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test under Wine.
#   scripts/test.sh [build-folder]
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo/build}
case "$build" in /*) ;; *) build=$PWD/$build ;; esac

"$repo/scripts/setup.sh"
"$repo/scripts/configure.sh" "$build" >/dev/null
cmake --build "$build" -j "$(nproc)"

# Tests that open windows need a display; every test runs under one Xvfb.
# Wine's X11 driver, shared by every test program of the run, now and then
# loses a window race with another program (a fatal BadWindow): a failed
# test runs once more, so only a fault that repeats fails the run.
status=0
WINESERVER_KILL() { WINEPREFIX="$build/wine/prefix" wineserver -k >/dev/null 2>&1 || true; }
trap WINESERVER_KILL EXIT
xvfb-run -a -s "-screen 0 1280x800x24" \
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --repeat until-pass:2 || status=$?
exit $status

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

# Tests that open windows need a display; every test runs under one Xvfb,
# and the window programs take turns on it (their display lock). Nothing is
# retried: a failure fails the run. A test that lacks a capability it needs
# (links, a display) fails rather than skips.
status=0
WINESERVER_KILL() { WINEPREFIX="$build/wine/prefix" wineserver -k >/dev/null 2>&1 || true; }
trap WINESERVER_KILL EXIT
export LUMARO_REQUIRE_CAPABILITIES=1
xvfb-run -a -s "-screen 0 1280x800x24" \
  ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$(nproc)" || status=$?
exit $status

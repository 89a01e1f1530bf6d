#!/usr/bin/env bash
# Builds Lumaro and starts it under your own Wine from a portable folder.
#   scripts/run.sh [FOLDER]     (default: portable/ in the checkout)
# Program files in FOLDER are replaced; your library and data there
# (lumaro.json, Games, Saves, Covers, ...) are never touched.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dest=${1:-$repo/portable}
case "$dest" in /*) ;; *) dest=$PWD/$dest ;; esac
build=${LUMARO_BUILD_DIR:-$repo/build}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "scripts/run.sh: no display (DISPLAY is not set): Lumaro opens a window; run it in a desktop session, or under xvfb-run for a headless test" >&2
  exit 1
fi

"$repo/scripts/setup.sh"
"$repo/scripts/configure.sh" "$build" >/dev/null
cmake --build "$build" --target lumaro_portable -j "$(nproc)"

src="$build/Lumaro"
mkdir -p "$dest/assets"
for f in Lumaro.exe SDL2.dll README.txt; do
  cp -f "$src/$f" "$dest/$f"
done
# A fuller controller database the user dropped in stays.
[ -e "$dest/gamecontrollerdb.txt" ] || cp "$src/gamecontrollerdb.txt" "$dest/gamecontrollerdb.txt"
cp -f "$src"/assets/* "$dest/assets/"

echo "Starting $dest/Lumaro.exe under Wine (prefix: ${WINEPREFIX:-the default one})"
cd "$dest"
WINEDEBUG=${WINEDEBUG:--all} exec wine "$dest/Lumaro.exe" "${@:2}"
